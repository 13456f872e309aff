// Reading the screen back through the given connection, with xcb's checked
// requests: an error the server gives here is this code's to handle, not
// Xlib's handlers' (see display_errors.h), which would take it for the
// display lost.
#include "x11/screen_readback.h"

#include "check/channel_mask.h"
#include "x11/visual_class.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

// A reply, freed with it.
template <typename T>
struct Reply {
   T *reply = nullptr;
   ~Reply() { free(reply); }
   T *operator->() const { return reply; }
   explicit operator bool() const { return reply != nullptr; }
   // The reply, to be freed by whoever keeps it.
   std::shared_ptr<const void> keep()
   {
      T *kept = reply;
      reply = nullptr;
      return std::shared_ptr<const void>(kept, free);
   }
};

const xcb_visualtype_t *find_visual(const xcb_screen_t *screen, xcb_visualid_t id)
{
   for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
         if (v.data->visual_id == id)
            return v.data;
   return nullptr;
}

const xcb_format_t *find_format(const xcb_setup_t *setup, int depth)
{
   for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
      if (f.data->depth == depth)
         return f.data;
   return nullptr;
}

// The pixel values of a Z-format image of width x height, row by row.
std::vector<uint32_t> pixel_values(const xcb_setup_t *setup, const xcb_format_t *format,
                                   const uint8_t *data, int width, int height)
{
   const int bytes = format->bits_per_pixel / 8;
   const int pad = format->scanline_pad;
   const size_t stride = (size_t(width) * format->bits_per_pixel + pad - 1) / pad * pad / 8;
   const bool lsb_first = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
   std::vector<uint32_t> values(size_t(width) * height);
   uint32_t *to = values.data();
   for (int y = 0; y < height; y++) {
      const uint8_t *p = data + y * stride;
      for (int x = 0; x < width; x++, p += bytes) {
         uint32_t v = 0;
         if (lsb_first)
            for (int i = bytes - 1; i >= 0; i--)
               v = v << 8 | p[i];
         else
            for (int i = 0; i < bytes; i++)
               v = v << 8 | p[i];
         *to++ = v;
      }
   }
   return values;
}

// The colormap the screen shows the window with: its own where it is
// installed, else the first installed one.
xcb_colormap_t shown_colormap(xcb_connection_t *c, xcb_window_t root, xcb_colormap_t own)
{
   Reply<xcb_list_installed_colormaps_reply_t> installed;
   installed.reply = xcb_list_installed_colormaps_reply(c, xcb_list_installed_colormaps(c, root), nullptr);
   if (!installed || xcb_list_installed_colormaps_cmaps_length(installed.reply) == 0)
      return own;
   const xcb_colormap_t *maps = xcb_list_installed_colormaps_cmaps(installed.reply);
   const int n = xcb_list_installed_colormaps_cmaps_length(installed.reply);
   return std::find(maps, maps + n, own) != maps + n ? own : maps[0];
}

// The colours of the given pixel values in colormap, as 16-bit channels.
bool query_colours(xcb_connection_t *c, xcb_colormap_t colormap, std::vector<uint32_t> pixels,
                   std::map<uint32_t, std::array<uint16_t, 3>> *colours)
{
   const size_t batch = 4096;
   for (size_t at = 0; at < pixels.size(); at += batch) {
      const uint32_t n = static_cast<uint32_t>(std::min(batch, pixels.size() - at));
      Reply<xcb_query_colors_reply_t> r;
      r.reply = xcb_query_colors_reply(c, xcb_query_colors(c, colormap, n, pixels.data() + at), nullptr);
      if (!r || xcb_query_colors_colors_length(r.reply) != int(n))
         return false;
      const xcb_rgb_t *rgb = xcb_query_colors_colors(r.reply);
      for (uint32_t i = 0; i < n; i++)
         (*colours)[pixels[at + i]] = {rgb[i].red, rgb[i].green, rgb[i].blue};
   }
   return true;
}

}  // namespace

std::string read_back_x_screen(Display *display, Window drawn, int width, int height,
                               ShownImage *image)
{
   // Held for the while, as another thread (the library's input thread)
   // may use the connection too.
   XLockDisplay(display);
   struct Held {
      Display *display;
      ~Held() { XUnlockDisplay(display); }
   } held{display};
   xcb_connection_t *c = XGetXCBConnection(display);
   const xcb_setup_t *setup = xcb_get_setup(c);
   auto roots = xcb_setup_roots_iterator(setup);
   for (int i = 0; i < DefaultScreen(display) && roots.rem; i++)
      xcb_screen_next(&roots);
   const xcb_screen_t *screen = roots.data;
   const xcb_window_t window = static_cast<xcb_window_t>(drawn);

   Reply<xcb_translate_coordinates_reply_t> place;
   place.reply = xcb_translate_coordinates_reply(
       c, xcb_translate_coordinates(c, window, screen->root, 0, 0), nullptr);
   Reply<xcb_get_window_attributes_reply_t> attributes;
   attributes.reply =
       xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
   if (!place || !attributes)
      return "the program's window cannot be found on the display";

   // The part of the frame on the screen, read from the root.
   const int x0 = std::max(0, int(place->dst_x)), y0 = std::max(0, int(place->dst_y));
   const int x1 = std::min(int(screen->width_in_pixels), place->dst_x + width);
   const int y1 = std::min(int(screen->height_in_pixels), place->dst_y + height);
   int left = x0 - place->dst_x, top = y0 - place->dst_y, w = x1 - x0, h = y1 - y0;
   Reply<xcb_get_image_reply_t> shot;
   if (w > 0 && h > 0)
      shot.reply = xcb_get_image_reply(
          c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(x0), int16_t(y0),
                           uint16_t(w), uint16_t(h), ~0u),
          nullptr);
   image->from_window = !shot;
   if (!shot) {
      // The server will not read its root: the window itself, then.
      left = top = 0;
      w = width;
      h = height;
      shot.reply = xcb_get_image_reply(
          c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(w), uint16_t(h), ~0u),
          nullptr);
      if (!shot)
         return "the X server will not read back the root window or the program's window";
   }

   const xcb_visualtype_t *visual = find_visual(screen, shot->visual);
   const int depth = shot->depth;
   const xcb_format_t *format = find_format(setup, depth);
   if (!visual || !format || format->bits_per_pixel % 8 != 0 || format->bits_per_pixel > 32 ||
       visual->_class > XCB_VISUAL_CLASS_DIRECT_COLOR)
      return "the screen's visual or pixel format is not one the program reads";
   const size_t row_bytes =
       (size_t(w) * format->bits_per_pixel + format->scanline_pad - 1) / format->scanline_pad *
       format->scanline_pad / 8;
   if (size_t(xcb_get_image_data_length(shot.reply)) < row_bytes * h)
      return "the X server sent less of the screen than asked for";
   // The values read, and where they lie in the frame. 32 bits a pixel in
   // this machine's own byte order are used where they arrived; others are
   // unpacked.
   image->width = width;
   image->height = height;
   image->left = left;
   image->top = top;
   image->shown_width = w;
   image->shown_height = h;
   const bool own_order = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) ==
                          (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
   if (format->bits_per_pixel == 32 && own_order) {
      image->values = reinterpret_cast<const uint32_t *>(xcb_get_image_data(shot.reply));
      image->stride = row_bytes / 4;
      image->storage = shot.keep();
   } else {
      auto unpacked = std::make_shared<std::vector<uint32_t>>(
          pixel_values(setup, format, xcb_get_image_data(shot.reply), w, h));
      image->values = unpacked->data();
      image->stride = size_t(w);
      image->storage = unpacked;
   }

   // How they become colours, through the visual.
   image->true_colour = visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
   if (image->true_colour) {
      const uint32_t masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
      for (int ch = 0; ch < 3; ch++) {
         image->masks[ch] = masks[ch];
         image->bits[ch] = channel_field(masks[ch]).bits;
      }
   } else {
      std::vector<uint32_t> distinct;
      for (int y = 0; y < h; y++)
         distinct.insert(distinct.end(), image->values + size_t(y) * image->stride,
                         image->values + size_t(y) * image->stride + w);
      std::sort(distinct.begin(), distinct.end());
      distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
      if (!query_colours(c, shown_colormap(c, screen->root, attributes->colormap), distinct,
                         &image->colormap))
         return "the X server will not tell the colours of the screen's colormap";
      std::fill(image->bits, image->bits + 3, std::min(16, int(visual->bits_per_rgb_value)));
   }
   image->screen = std::to_string(depth) + "-bit " + visual_class_name(visual->_class);
   return "";
}
