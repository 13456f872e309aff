// Test entry point for tests that draw on memory bitmaps: starts the
// graphics library with no display, in 8-bit colour.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

int main(int argc, char **argv)
{
   testing::InitGoogleTest(&argc, argv);
   if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
      return 1;
   set_color_depth(8);
   return RUN_ALL_TESTS();
}
