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

// The connection held for the read-back, as another thread (the library's
// input thread) may use it too, and let go for a while where the read-back
// waits (for the disk, or for a compositing manager to settle).
struct DisplayHeld {
   Display *display;
   explicit DisplayHeld(Display *d) : display(d) { XLockDisplay(display); }
   ~DisplayHeld() { XUnlockDisplay(display); }
   template <typename Wait>
   void let_go_while(Wait wait)
   {
      XUnlockDisplay(display);
      wait();
      XLockDisplay(display);
   }
   DisplayHeld(const DisplayHeld &) = delete;
   DisplayHeld &operator=(const DisplayHeld &) = delete;
};

// One read-back of the frame: what is asked of the server, what it sent,
// and where the frame lies on the screen.
struct ScreenRead {
   xcb_connection_t *c;
   const xcb_setup_t *setup;
   const xcb_screen_t *screen;
   xcb_window_t window;
   int width, height;
   // The window's place and colormap, and whether a compositing manager
   // owns the screen's _NET_WM_CM_Sn selection.
   Reply<xcb_translate_coordinates_reply_t> place{};
   Reply<xcb_get_window_attributes_reply_t> attributes{};
   bool composited = false;
   // The part of the frame on the screen (left, top within the frame, w x
   // h), read from the root at x0, y0; or from the window itself, whole,
   // where the server will not read its root.
   int x0 = 0, y0 = 0, left = 0, top = 0, w = 0, h = 0;
   bool from_window = false;
   xcb_drawable_t read_from = XCB_NONE;
   int16_t read_x = 0, read_y = 0;
   // The latest read.
   Reply<xcb_get_image_reply_t> shot{};
   // The visual and depth of what was read, and the values to ask the
   // colours of where the colours come from a colormap.
   const xcb_visualtype_t *visual = nullptr;
   int depth = 0;
   std::vector<uint32_t> distinct{};
   std::vector<unsigned char> seen{};

   xcb_get_image_reply_t *read_screen() const
   {
      return xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, read_from, read_x, read_y,
                                                  uint16_t(w), uint16_t(h), ~0u),
                                 nullptr);
   }
};

// The first round of requests, sent together and their replies awaited at
// once: the window's place and colormap, the compositing manager's
// selection, and the extensions that tell what changes on the screen.
// False where the window cannot be found.
bool find_the_window(Display *display, ScreenRead *r, ChangesWatched *changes)
{
   const std::string compositor = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
   const auto place_cookie = xcb_translate_coordinates(r->c, r->window, r->screen->root, 0, 0);
   const auto attributes_cookie = xcb_get_window_attributes(r->c, r->window);
   const auto atom_cookie = xcb_intern_atom(r->c, 1, uint16_t(compositor.size()), compositor.c_str());
   r->place.reply = xcb_translate_coordinates_reply(r->c, place_cookie, nullptr);
   r->attributes.reply = xcb_get_window_attributes_reply(r->c, attributes_cookie, nullptr);
   Reply<xcb_intern_atom_reply_t> atom;
   atom.reply = xcb_intern_atom_reply(r->c, atom_cookie, nullptr);
   const bool owner_asked = atom && atom->atom != XCB_NONE;
   const auto owner_cookie = xcb_get_selection_owner(r->c, owner_asked ? atom->atom : XCB_NONE);
   changes->ask_versions();
   Reply<xcb_get_selection_owner_reply_t> owner;
   owner.reply = xcb_get_selection_owner_reply(r->c, owner_cookie, nullptr);
   r->composited = owner_asked && owner && owner->owner != XCB_NONE;
   return r->place && r->attributes;
}

// The first read: the part of the frame on the screen, from the root, with
// whatever changes the root from here on watched, while the file is saved;
// from the window itself where the server will not read its root.
void read_first(ScreenRead *r, ChangesWatched *changes)
{
   r->x0 = std::max(0, int(r->place->dst_x));
   r->y0 = std::max(0, int(r->place->dst_y));
   const int x1 = std::min(int(r->screen->width_in_pixels), r->place->dst_x + r->width);
   const int y1 = std::min(int(r->screen->height_in_pixels), r->place->dst_y + r->height);
   r->left = r->x0 - r->place->dst_x;
   r->top = r->y0 - r->place->dst_y;
   r->w = x1 - r->x0;
   r->h = y1 - r->y0;
   changes->begin(r->screen->root);
   if (r->w > 0 && r->h > 0)
      r->shot.reply = xcb_get_image_reply(r->c,
                                          xcb_get_image(r->c, XCB_IMAGE_FORMAT_Z_PIXMAP, r->screen->root,
                                                        int16_t(r->x0), int16_t(r->y0), uint16_t(r->w),
                                                        uint16_t(r->h), ~0u),
                                          nullptr);
   changes->started();
   r->from_window = !r->shot;
   if (r->from_window) {
      r->left = r->top = 0;
      r->w = r->width;
      r->h = r->height;
   }
   r->read_from = r->from_window ? r->window : r->screen->root;
   r->read_x = r->from_window ? 0 : int16_t(r->x0);
   r->read_y = r->from_window ? 0 : int16_t(r->y0);
   if (!r->shot)
      r->shot.reply = r->read_screen();
}

// A compositing manager paints the screen some time after the drawing
// reaches the server, and may fade it in, a step at a time: what it shows
// is read once it has not changed for longer than a fade's step, as the
// server's DAMAGE extension tells (or, where it cannot, as reads a step
// apart agree), within the limit. Sets *unsettled where it never settled.
// Returns null, or why the screen cannot be read again.
const char *settle(DisplayHeld *held, ScreenRead *r, ChangesWatched *changes, std::string *unsettled)
{
   unsettled->clear();
   if (!r->composited)
      return nullptr;
   const bool damage_told = !r->from_window && changes->watches();
   bool settled = false;
   int quiet = 0;
   for (int waited = 0; waited < settle_limit_ms && !settled; waited += settle_step_ms) {
      held->let_go_while([] { usleep(settle_step_ms * 1000); });
      bool changed;
      if (damage_told) {
         changed = changes->changed(r->read_x, r->read_y, r->w, r->h);
      } else {
         Reply<xcb_get_image_reply_t> again;
         again.reply = r->read_screen();
         if (!again)
            return "the X server will not read back the screen again";
         changed = !same_image(r->shot, again);
         std::swap(r->shot.reply, again.reply);
      }
      quiet = changed ? 0 : quiet + settle_step_ms;
      settled = quiet > settled_after_ms;
   }
   if (!settled)
      *unsettled = still_changing;
   // Read as it settled, where the reads were not the screen's own.
   if (settled && damage_told) {
      free(r->shot.reply);
      r->shot.reply = r->read_screen();
      if (!r->shot)
         return "the X server will not read back the screen again";
   }
   return nullptr;
}

// The values the latest read holds, and where they lie in the frame. 8
// bits a pixel, and 16 or 32 in this machine's own byte order, are used
// where they arrived; others are unpacked, and on a visual of a colormap
// the values shown are marked as they are unpacked (see values_to_ask).
void hold_values(ScreenRead *r, const xcb_format_t *format, size_t row_bytes, ShownImage *image)
{
   const bool own_order = (r->setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) ==
                          (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
   const uint8_t *data = xcb_get_image_data(r->shot.reply);
   r->seen.clear();
   if (format->bits_per_pixel == 16 && own_order) {
      image->hold(r->width, r->height, r->left, r->top, r->w, r->h, reinterpret_cast<const uint16_t *>(data),
                  row_bytes / 2, r->shot.keep());
   } else if (format->bits_per_pixel == 32 && own_order) {
      image->hold(r->width, r->height, r->left, r->top, r->w, r->h, reinterpret_cast<const uint32_t *>(data),
                  row_bytes / 4, r->shot.keep());
   } else if (format->bits_per_pixel == 8) {
      image->hold(r->width, r->height, r->left, r->top, r->w, r->h, data, row_bytes, r->shot.keep());
   } else {
      const bool marked = r->visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR && r->depth <= 16;
      r->seen.assign(marked ? size_t(1) << r->depth : 0, 0);
      const std::shared_ptr<uint32_t[]> unpacked =
          pixel_values(r->setup, format, data, r->w, r->h, r->depth >= 32 ? ~0u : (1u << r->depth) - 1,
                       marked ? r->seen.data() : nullptr);
      image->hold(r->width, r->height, r->left, r->top, r->w, r->h, unpacked.get(), size_t(r->w), unpacked);
   }
}

// The values whose colours the colormap is to be asked for, each once: on
// a screen of 8 bits or fewer simply every value, at no more than one
// request's cost; else those shown.
void values_to_ask(ScreenRead *r, const ShownImage &image)
{
   r->distinct.clear();
   if (r->depth <= 8) {
      for (uint32_t v = 0; v < (1u << r->depth); v++)
         r->distinct.push_back(v);
      return;
   }
   if (r->depth <= 16) {
      if (r->seen.empty()) {
         r->seen.assign(size_t(1) << r->depth, 0);
         const auto mark = [&](const auto *rows) {
            for (int y = 0; y < r->h; y++)
               for (const auto *v = rows + size_t(y) * image.stride, *end = v + r->w; v < end; v++)
                  r->seen[*v & image.value_mask] = 1;
         };
         if (image.bytes)
            mark(image.bytes);
         else if (image.words)
            mark(image.words);
         else
            mark(image.values);
      }
      for (uint32_t v = 0; v < r->seen.size(); v++)
         if (r->seen[v])
            r->distinct.push_back(v);
      return;
   }
   for (int y = 0; y < r->h; y++)
      for (const uint32_t *v = image.values + size_t(y) * image.stride, *end = v + r->w; v < end; v++)
         r->distinct.push_back(*v & image.value_mask);
   std::sort(r->distinct.begin(), r->distinct.end());
   r->distinct.erase(std::unique(r->distinct.begin(), r->distinct.end()), r->distinct.end());
}

// What the latest read holds, into image: its values, and how they become
// colours through the visual: by its masks on TrueColor; by the colormap
// the server shows the window with on any other, for the value's bits
// within the depth (the library draws a 15-bit screen with 16-bit pixels).
// A channel holds the bits of its mask where the visual has masks
// (TrueColor, DirectColor, and a StaticColor that declares them, as a
// 3-3-2 one does), else the colormap's significant bits. Returns null, or
// why it cannot be read.
const char *take(ScreenRead *r, ShownImage *image)
{
   r->visual = find_visual(r->screen, r->shot->visual);
   r->depth = r->shot->depth;
   const xcb_format_t *format = find_format(r->setup, r->depth);
   if (!r->visual || !format || format->bits_per_pixel % 8 != 0 || format->bits_per_pixel > 32 ||
       r->visual->_class > XCB_VISUAL_CLASS_DIRECT_COLOR)
      return "the screen's visual or pixel format is not one the program reads";
   const size_t row_bytes = (size_t(r->w) * format->bits_per_pixel + format->scanline_pad - 1) /
                            format->scanline_pad * format->scanline_pad / 8;
   if (size_t(xcb_get_image_data_length(r->shot.reply)) < row_bytes * r->h)
      return "the X server sent less of the screen than asked for";
   const bool true_colour = r->visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
   hold_values(r, format, row_bytes, image);

   const uint32_t masks[3] = {r->visual->red_mask, r->visual->green_mask, r->visual->blue_mask};
   const bool has_masks = masks[0] && masks[1] && masks[2];
   int bits[3];
   for (int ch = 0; ch < 3; ch++)
      bits[ch] = has_masks ? std::min(16, channel_field(masks[ch]).bits)
                           : std::min(16, int(r->visual->bits_per_rgb_value));
   image->use_masks(masks, bits);
   image->true_colour = true_colour;
   image->value_mask = r->depth >= 32 ? ~0u : (1u << r->depth) - 1;
   r->distinct.clear();
   if (!true_colour)
      values_to_ask(r, *image);
   return nullptr;
}

}  // namespace

std::string read_back_x_screen(Display *display, Window drawn, int width, int height,
                               const std::function<bool()> &await_saved, bool *saved,
                               ShownImage *image)
{
   *saved = false;
   DisplayHeld held(display);
   xcb_connection_t *c = XGetXCBConnection(display);
   const xcb_setup_t *setup = xcb_get_setup(c);
   auto roots = xcb_setup_roots_iterator(setup);
   for (int i = 0; i < DefaultScreen(display) && roots.rem; i++)
      xcb_screen_next(&roots);
   ScreenRead r{.c = c, .setup = setup, .screen = roots.data, .window = static_cast<xcb_window_t>(drawn),
                .width = width, .height = height};
   ChangesWatched changes(c);
   // The save's end is awaited with the connection free for the library's
   // other thread.
   const auto await = [&] { held.let_go_while([&] { *saved = await_saved(); }); };

   if (!find_the_window(display, &r, &changes)) {
      await();
      return "the program's window cannot be found on the display";
   }
   // Read while the file is flushed.
   read_first(&r, &changes);
   const bool got_shot = bool(r.shot);
   const char *unread = got_shot ? settle(&held, &r, &changes, &image->unsettled) : nullptr;
   const char *untaken = got_shot && !unread ? take(&r, image) : nullptr;
   await();
   if (!got_shot)
      return "the X server will not read back the root window or the program's window";
   if (unread)
      return unread;
   if (!*saved)
      return "";
   // Read again once the file is on the disk, where the screen has changed
   // meanwhile. The watch is on the root: the window's own read, where the
   // root is refused, is read again in any case.
   if (r.from_window || changes.changed(r.read_x, r.read_y, r.w, r.h)) {
      free(r.shot.reply);
      r.shot.reply = r.read_screen();
      if (!r.shot)
         return "the X server will not read back the screen again";
      if (const char *again = settle(&held, &r, &changes, &image->unsettled))
         return again;
      untaken = take(&r, image);
   }
   if (untaken)
      return untaken;
   // The colours asked for once the file is on the disk, as a changed
   // colormap changes no pixel the server would tell of.
   if (!image->true_colour &&
       !query_colours(c, shown_colormap(c, r.screen->root, r.attributes->colormap), r.distinct, &image->colormap))
      return "the X server will not tell the colours of the screen's colormap";
   image->screen = std::string(r.composited ? "composited " : "") + std::to_string(r.depth) + "-bit " +
                   visual_class_name(r.visual->_class);
   image->read_note = r.from_window ? " (read from the program's window, as the X server will not read its root)" : "";
   return "";
}
