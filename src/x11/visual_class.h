// The names of the X visual classes, as the protocol numbers them
// (StaticGray 0 to DirectColor 5).
#ifndef TEST_SKIN_X11_VISUAL_CLASS_H
#define TEST_SKIN_X11_VISUAL_CLASS_H

// The class's name, or null for a number outside the protocol's.
inline const char *visual_class_name(int visual_class)
{
   static const char *const names[] = {"StaticGray",  "GrayScale", "StaticColor",
                                       "PseudoColor", "TrueColor", "DirectColor"};
   return visual_class >= 0 && visual_class < 6 ? names[visual_class] : nullptr;
}

#endif
