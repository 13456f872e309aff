// Reading the screen back through the given connection, with xcb's checked
// requests: an error the server gives here is this code's to handle, not
// Xlib's handlers' (see display_errors.h), which would take it for the
// display lost.
#include "x11/screen_readback.h"

#include "check/channel_mask.h"
#include "x11/visual_class.h"

#include <X11/Xlib-xcb.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <dlfcn.h>
#include <type_traits>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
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

// The pixel values of a Z-format image of width x height, row by row, in
// storage of their own (not cleared first: every value is written). Where
// seen is given (one byte for each value below 1 << depth), each value
// met, within value_mask, is marked there in the same pass.
std::shared_ptr<uint32_t[]> pixel_values(const xcb_setup_t *setup, const xcb_format_t *format,
                                         const uint8_t *data, int width, int height,
                                         uint32_t value_mask, unsigned char *seen)
{
   const int bytes = format->bits_per_pixel / 8;
   const int pad = format->scanline_pad;
   const size_t stride = (size_t(width) * format->bits_per_pixel + pad - 1) / pad * pad / 8;
   const bool lsb_first = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
   std::shared_ptr<uint32_t[]> values(new uint32_t[size_t(width) * height]);
   uint32_t *to = values.get();
   for (int y = 0; y < height; y++) {
      const uint8_t *p = data + y * stride;
      uint32_t *const end = to + width;
      // An 8-bit screen's (the common case of a colormap) and a 16-bit
      // one's each by a loop of its own, the rest byte by byte.
      if (bytes == 1) {
         if (seen)
            for (int x = 0; x < width; x++)
               seen[p[x] & value_mask] = 1;
         while (to < end)
            *to++ = *p++;
         continue;
      }
      if (bytes == 2) {
         for (; to < end; p += 2)
            *to++ = lsb_first ? uint32_t(p[0] | p[1] << 8) : uint32_t(p[0] << 8 | p[1]);
      } else {
         for (; to < end; p += bytes) {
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
      if (seen)
         for (const uint32_t *v = end - width; v < end; v++)
            seen[*v & value_mask] = 1;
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
bool query_colours(xcb_connection_t *c, xcb_colormap_t colormap, const std::vector<uint32_t> &pixels,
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

bool same_image(const Reply<xcb_get_image_reply_t> &a, const Reply<xcb_get_image_reply_t> &b)
{
   const int n = xcb_get_image_data_length(a.reply);
   return n == xcb_get_image_data_length(b.reply) &&
          memcmp(xcb_get_image_data(a.reply), xcb_get_image_data(b.reply), size_t(n)) == 0;
}

// A composited screen counts as settled once it has not changed for longer
// than a compositing manager's fade steps (picom's --fade-delta, say, up to
// this), looked at this often; one still changing after the limit cannot
// be compared.
const int settled_after_ms = 500;
const int settle_step_ms = 50;
const int settle_limit_ms = 10000;
const char still_changing[] = "the screen was still changing after 10 s, as a compositing manager's "
                              "fade may keep it";

// The calls of xcb's DAMAGE and XFIXES libraries, loaded only when a check
// needs them: linked into the program, they would cost every run their
// loading and the longer symbol search of every library it loads.
struct DamageCalls {
   decltype(&xcb_xfixes_query_version) xfixes_query_version;
   decltype(&xcb_xfixes_query_version_reply) xfixes_query_version_reply;
   decltype(&xcb_xfixes_create_region) xfixes_create_region;
   decltype(&xcb_xfixes_destroy_region) xfixes_destroy_region;
   decltype(&xcb_xfixes_fetch_region) xfixes_fetch_region;
   decltype(&xcb_xfixes_fetch_region_reply) xfixes_fetch_region_reply;
   decltype(&xcb_xfixes_fetch_region_rectangles) xfixes_fetch_region_rectangles;
   decltype(&xcb_xfixes_fetch_region_rectangles_length) xfixes_fetch_region_rectangles_length;
   decltype(&xcb_damage_query_version) damage_query_version;
   decltype(&xcb_damage_query_version_reply) damage_query_version_reply;
   decltype(&xcb_damage_create_checked) damage_create_checked;
   decltype(&xcb_damage_destroy) damage_destroy;
   decltype(&xcb_damage_subtract) damage_subtract;
   decltype(&xcb_damage_subtract_checked) damage_subtract_checked;
   xcb_extension_t *damage_id, *xfixes_id;
};

// The calls, or null where the libraries are not installed.
const DamageCalls *damage_calls()
{
   static DamageCalls calls;
   static bool loaded = false, tried = false;
   if (tried)
      return loaded ? &calls : nullptr;
   tried = true;
   void *damage = dlopen("libxcb-damage.so.0", RTLD_NOW | RTLD_LOCAL);
   void *fixes = dlopen("libxcb-xfixes.so.0", RTLD_NOW | RTLD_LOCAL);
   if (!damage || !fixes)
      return nullptr;
   bool found = true;
   auto find = [&](void *library, const char *name, auto *call) {
      *call = reinterpret_cast<std::remove_pointer_t<decltype(call)>>(dlsym(library, name));
      found = found && *call;
   };
   find(fixes, "xcb_xfixes_query_version", &calls.xfixes_query_version);
   find(fixes, "xcb_xfixes_query_version_reply", &calls.xfixes_query_version_reply);
   find(fixes, "xcb_xfixes_create_region", &calls.xfixes_create_region);
   find(fixes, "xcb_xfixes_destroy_region", &calls.xfixes_destroy_region);
   find(fixes, "xcb_xfixes_fetch_region", &calls.xfixes_fetch_region);
   find(fixes, "xcb_xfixes_fetch_region_reply", &calls.xfixes_fetch_region_reply);
   find(fixes, "xcb_xfixes_fetch_region_rectangles", &calls.xfixes_fetch_region_rectangles);
   find(fixes, "xcb_xfixes_fetch_region_rectangles_length",
        &calls.xfixes_fetch_region_rectangles_length);
   find(damage, "xcb_damage_query_version", &calls.damage_query_version);
   find(damage, "xcb_damage_query_version_reply", &calls.damage_query_version_reply);
   find(damage, "xcb_damage_create_checked", &calls.damage_create_checked);
   find(damage, "xcb_damage_destroy", &calls.damage_destroy);
   find(damage, "xcb_damage_subtract", &calls.damage_subtract);
   find(damage, "xcb_damage_subtract_checked", &calls.damage_subtract_checked);
   calls.damage_id = static_cast<xcb_extension_t *>(dlsym(damage, "xcb_damage_id"));
   calls.xfixes_id = static_cast<xcb_extension_t *>(dlsym(fixes, "xcb_xfixes_id"));
   loaded = found && calls.damage_id && calls.xfixes_id;
   return loaded ? &calls : nullptr;
}

// What changes on a drawable from a moment on, as the server's DAMAGE
// extension gathers it, where the server has it (and XFIXES, whose
// regions tell it). Its requests go out with others, so that the screen's
// read-back waits for as few round trips as it can: begin() sends what
// starts the watch, before the read it is to follow; started() says,
// once that read's reply is in, whether it did.
class ChangesWatched {
public:
   explicit ChangesWatched(xcb_connection_t *c) : c(c), calls(damage_calls())
   {
      if (!calls)
         return;
      xcb_prefetch_extension_data(c, calls->damage_id);
      xcb_prefetch_extension_data(c, calls->xfixes_id);
   }
   // Sends the version queries each extension needs first.
   void ask_versions()
   {
      if (!calls)
         return;
      const xcb_query_extension_reply_t *damage_ext = xcb_get_extension_data(c, calls->damage_id);
      const xcb_query_extension_reply_t *fixes_ext = xcb_get_extension_data(c, calls->xfixes_id);
      present = damage_ext && damage_ext->present && fixes_ext && fixes_ext->present;
      if (!present)
         return;
      fixes_version = calls->xfixes_query_version(c, 2, 0);
      damage_version = calls->damage_query_version(c, 1, 1);
   }
   void begin(xcb_drawable_t drawable)
   {
      if (!present)
         return;
      Reply<xcb_xfixes_query_version_reply_t> fixes;
      fixes.reply = calls->xfixes_query_version_reply(c, fixes_version, nullptr);
      Reply<xcb_damage_query_version_reply_t> damage_agreed;
      damage_agreed.reply = calls->damage_query_version_reply(c, damage_version, nullptr);
      if (!fixes || !damage_agreed)
         return;
      region = xcb_generate_id(c);
      damage = xcb_generate_id(c);
      calls->xfixes_create_region(c, region, 0, nullptr);
      created = calls->damage_create_checked(c, damage, drawable, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
      // The server reports a new watch's whole window as changed at once;
      // that report is let go before the read, so that only what changes
      // after it is told.
      cleared = calls->damage_subtract_checked(c, damage, XCB_NONE, XCB_NONE);
      asked = true;
   }
   void started()
   {
      if (!asked)
         return;
      // Both are checked, so that no error of theirs reaches the library's
      // handler.
      xcb_generic_error_t *not_created = xcb_request_check(c, created);
      xcb_generic_error_t *not_cleared = xcb_request_check(c, cleared);
      watching = !not_created && !not_cleared;
      free(not_created);
      free(not_cleared);
   }
   ~ChangesWatched()
   {
      if (!region)
         return;
      if (watching)
         calls->damage_destroy(c, damage);
      calls->xfixes_destroy_region(c, region);
      xcb_flush(c);
   }
   // Whether the server tells what changes (its extensions are there, and
   // the watch began).
   bool watches() const { return watching; }
   // Whether anything may have changed within the rectangle since the
   // watch began (or since the last call): true where the server cannot
   // tell.
   bool changed(int x, int y, int w, int h)
   {
      if (!watching)
         return true;
      calls->damage_subtract(c, damage, XCB_NONE, region);
      Reply<xcb_xfixes_fetch_region_reply_t> parts;
      parts.reply = calls->xfixes_fetch_region_reply(c, calls->xfixes_fetch_region(c, region), nullptr);
      if (!parts)
         return true;
      const xcb_rectangle_t *r = calls->xfixes_fetch_region_rectangles(parts.reply);
      for (int i = 0; i < calls->xfixes_fetch_region_rectangles_length(parts.reply); i++)
         if (r[i].x < x + w && r[i].x + r[i].width > x && r[i].y < y + h && r[i].y + r[i].height > y)
            return true;
      return false;
   }
   ChangesWatched(const ChangesWatched &) = delete;
   ChangesWatched &operator=(const ChangesWatched &) = delete;

private:
   xcb_connection_t *c;
   const DamageCalls *calls;
   bool present = false, asked = false, watching = false;
   xcb_xfixes_query_version_cookie_t fixes_version = {};
   xcb_damage_query_version_cookie_t damage_version = {};
   xcb_void_cookie_t created = {}, cleared = {};
   xcb_xfixes_region_t region = 0;
   xcb_damage_damage_t damage = 0;
};

}  // namespace

std::string read_back_x_screen(Display *display, Window drawn, int width, int height,
                               const std::function<bool()> &await_save, bool *saved,
                               ShownImage *image)
{
   *saved = false;
   bool awaited = false;
   auto await = [&] {
      if (!awaited)
         *saved = await_save();
      awaited = true;
   };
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

   // The requests go out together, each round's replies awaited at once:
   // the window's place and colormap, whether a compositing manager owns the
   // screen's _NET_WM_CM_Sn selection, and the extensions that tell what
   // changes on the screen.
   const std::string compositor = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
   const auto place_cookie = xcb_translate_coordinates(c, window, screen->root, 0, 0);
   const auto attributes_cookie = xcb_get_window_attributes(c, window);
   const auto atom_cookie = xcb_intern_atom(c, 1, uint16_t(compositor.size()), compositor.c_str());
   ChangesWatched changes(c);
   Reply<xcb_translate_coordinates_reply_t> place;
   place.reply = xcb_translate_coordinates_reply(c, place_cookie, nullptr);
   Reply<xcb_get_window_attributes_reply_t> attributes;
   attributes.reply = xcb_get_window_attributes_reply(c, attributes_cookie, nullptr);
   Reply<xcb_intern_atom_reply_t> atom;
   atom.reply = xcb_intern_atom_reply(c, atom_cookie, nullptr);
   const bool owner_asked = atom && atom->atom != XCB_NONE;
   const auto owner_cookie = xcb_get_selection_owner(c, owner_asked ? atom->atom : XCB_NONE);
   changes.ask_versions();
   if (!place || !attributes) {
      XUnlockDisplay(display);
      await();
      XLockDisplay(display);
      return "the program's window cannot be found on the display";
   }

   // The part of the frame on the screen, read from the root.
   const int x0 = std::max(0, int(place->dst_x)), y0 = std::max(0, int(place->dst_y));
   const int x1 = std::min(int(screen->width_in_pixels), place->dst_x + width);
   const int y1 = std::min(int(screen->height_in_pixels), place->dst_y + height);
   int left = x0 - place->dst_x, top = y0 - place->dst_y, w = x1 - x0, h = y1 - y0;
   Reply<xcb_get_selection_owner_reply_t> owner;
   owner.reply = xcb_get_selection_owner_reply(c, owner_cookie, nullptr);
   image->composited = owner_asked && owner && owner->owner != XCB_NONE;
   // Whatever changes the root from here on, while the file is saved.
   changes.begin(screen->root);
   Reply<xcb_get_image_reply_t> shot;
   if (w > 0 && h > 0)
      shot.reply = xcb_get_image_reply(
          c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(x0), int16_t(y0),
                           uint16_t(w), uint16_t(h), ~0u),
          nullptr);
   changes.started();
   image->from_window = !shot;
   if (!shot) {
      // The server will not read its root: the window itself, then.
      left = top = 0;
      w = width;
      h = height;
   }
   const xcb_drawable_t read_from = image->from_window ? window : screen->root;
   const int16_t read_x = image->from_window ? 0 : int16_t(x0);
   const int16_t read_y = image->from_window ? 0 : int16_t(y0);
   auto read_screen = [&] {
      return xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, read_from, read_x,
                                                  read_y, uint16_t(w), uint16_t(h), ~0u),
                                 nullptr);
   };
   // A compositing manager paints the screen some time after the drawing
   // reaches the server, and may fade it in, a step at a time: what it shows
   // is read once it has not changed for longer than a fade's step, as the
   // server's DAMAGE extension tells (or, where it cannot, as reads a step
   // apart agree), within the limit.
   const bool damage_told = !image->from_window && changes.watches();
   auto settle = [&]() -> const char * {
      image->unsettled.clear();
      if (!image->composited)
         return nullptr;
      bool settled = false;
      int quiet = 0;
      for (int waited = 0; waited < settle_limit_ms && !settled; waited += settle_step_ms) {
         XUnlockDisplay(display);
         usleep(settle_step_ms * 1000);
         XLockDisplay(display);
         bool changed;
         if (damage_told) {
            changed = changes.changed(read_x, read_y, w, h);
         } else {
            Reply<xcb_get_image_reply_t> again;
            again.reply = read_screen();
            if (!again)
               return "the X server will not read back the screen again";
            changed = !same_image(shot, again);
            std::swap(shot.reply, again.reply);
         }
         quiet = changed ? 0 : quiet + settle_step_ms;
         settled = quiet > settled_after_ms;
      }
      if (!settled)
         image->unsettled = still_changing;
      // Read as it settled, where the reads were not the screen's own.
      if (settled && damage_told) {
         free(shot.reply);
         shot.reply = read_screen();
         if (!shot)
            return "the X server will not read back the screen again";
      }
      return nullptr;
   };
   // What a read holds, unpacked into values, and, on a visual whose
   // colours come from the colormap, the values to ask the colours of: made
   // from the first read while the file is flushed, and again from a second.
   const xcb_visualtype_t *visual = nullptr;
   int depth = 0;
   std::vector<uint32_t> distinct;
   std::vector<unsigned char> seen;
   auto take = [&]() -> const char * {
      visual = find_visual(screen, shot->visual);
      depth = shot->depth;
      const xcb_format_t *format = find_format(setup, depth);
      if (!visual || !format || format->bits_per_pixel % 8 != 0 || format->bits_per_pixel > 32 ||
          visual->_class > XCB_VISUAL_CLASS_DIRECT_COLOR)
         return "the screen's visual or pixel format is not one the program reads";
      const size_t row_bytes =
          (size_t(w) * format->bits_per_pixel + format->scanline_pad - 1) / format->scanline_pad *
          format->scanline_pad / 8;
      if (size_t(xcb_get_image_data_length(shot.reply)) < row_bytes * h)
         return "the X server sent less of the screen than asked for";
      // The values read, and where they lie in the frame. 8 bits a pixel,
      // and 16 or 32 in this machine's own byte order, are used where they
      // arrived; others are unpacked.
      image->width = width;
      image->height = height;
      image->left = left;
      image->top = top;
      image->shown_width = w;
      image->shown_height = h;
      const bool own_order = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) ==
                             (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
      image->values = nullptr;
      image->bytes = nullptr;
      image->words = nullptr;
      if (format->bits_per_pixel == 16 && own_order) {
         image->words = reinterpret_cast<const uint16_t *>(xcb_get_image_data(shot.reply));
         image->stride = row_bytes / 2;
         image->storage = shot.keep();
      } else if (format->bits_per_pixel == 32 && own_order) {
         image->values = reinterpret_cast<const uint32_t *>(xcb_get_image_data(shot.reply));
         image->stride = row_bytes / 4;
         image->storage = shot.keep();
      } else if (format->bits_per_pixel == 8) {
         image->bytes = xcb_get_image_data(shot.reply);
         image->stride = row_bytes;
         image->storage = shot.keep();
      } else {
         // On a visual of a colormap, the values shown are marked as they
         // are unpacked (see below).
         const bool marked = visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR && depth <= 16;
         seen.assign(marked ? size_t(1) << depth : 0, 0);
         const std::shared_ptr<uint32_t[]> unpacked =
             pixel_values(setup, format, xcb_get_image_data(shot.reply), w, h,
                          depth >= 32 ? ~0u : (1u << depth) - 1, marked ? seen.data() : nullptr);
         image->values = unpacked.get();
         image->stride = size_t(w);
         image->storage = unpacked;
      }

      // How they become colours, through the visual: by its masks on
      // TrueColor; by the colormap the server shows the window with on any
      // other, for the value's bits within the depth (the library draws a
      // 15-bit screen with 16-bit pixels). A channel holds the bits of its
      // mask where the visual has masks (TrueColor, DirectColor, and a
      // StaticColor that declares them, as a 3-3-2 one does), else the
      // colormap's significant bits.
      image->true_colour = visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
      const uint32_t masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
      const bool has_masks = masks[0] && masks[1] && masks[2];
      for (int ch = 0; ch < 3; ch++) {
         image->masks[ch] = masks[ch];
         image->bits[ch] = has_masks ? std::min(16, channel_field(masks[ch]).bits)
                                     : std::min(16, int(visual->bits_per_rgb_value));
      }
      image->value_mask = depth >= 32 ? ~0u : (1u << depth) - 1;
      distinct.clear();
      if (!image->true_colour) {
         // The values shown, each once: on a screen of 8 bits or fewer
         // simply every value, at no more than one request's cost.
         if (depth <= 8) {
            for (uint32_t v = 0; v < (1u << depth); v++)
               distinct.push_back(v);
         } else if (depth <= 16) {
            if (seen.empty()) {
               seen.assign(size_t(1) << depth, 0);
               const auto mark = [&](const auto *rows) {
                  for (int y = 0; y < h; y++)
                     for (const auto *v = rows + size_t(y) * image->stride, *end = v + w; v < end; v++)
                        seen[*v & image->value_mask] = 1;
               };
               if (image->bytes)
                  mark(image->bytes);
               else if (image->words)
                  mark(image->words);
               else
                  mark(image->values);
            }
            for (uint32_t v = 0; v < seen.size(); v++)
               if (seen[v])
                  distinct.push_back(v);
         } else {
            for (int y = 0; y < h; y++)
               for (const uint32_t *v = image->values + size_t(y) * image->stride,
                                   *end = v + w;
                    v < end; v++)
                  distinct.push_back(*v & image->value_mask);
            std::sort(distinct.begin(), distinct.end());
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
         }
      }
      return nullptr;
   };
   if (!shot)
      shot.reply = read_screen();
   const bool got_shot = bool(shot);
   const char *unread = got_shot ? settle() : nullptr;
   const char *untaken = got_shot && !unread ? take() : nullptr;
   // The save's end is awaited with the connection free for the library's
   // other thread; then the screen is read again where it has changed.
   XUnlockDisplay(display);
   await();
   XLockDisplay(display);
   if (!got_shot)
      return "the X server will not read back the root window or the program's window";
   if (unread)
      return unread;
   if (!*saved)
      return "";
   // The watch is on the root: the window's own read, where the root is
   // refused, is read again in any case.
   if (image->from_window || changes.changed(read_x, read_y, w, h)) {
      free(shot.reply);
      shot.reply = read_screen();
      if (!shot)
         return "the X server will not read back the screen again";
      if (const char *again = settle())
         return again;
      untaken = take();
   }
   if (untaken)
      return untaken;
   // The colours asked for once the file is on the disk, as a changed
   // colormap changes no pixel the server would tell of.
   if (!image->true_colour &&
       !query_colours(c, shown_colormap(c, screen->root, attributes->colormap), distinct,
                      &image->colormap))
      return "the X server will not tell the colours of the screen's colormap";
   image->screen = std::to_string(depth) + "-bit " + visual_class_name(visual->_class);
   return "";
}
