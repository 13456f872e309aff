// The screen read back on Windows; see the header.
#include "windows/screen_readback_windows.h"

#include <allegro.h>
#include <winalleg.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The desktop is read until it has not changed for longer than settled_ms,
// read every settle_step_ms, for as long as the limit: the window may still
// be being shown or painted when the save is over.
const int settle_step_ms = 50;
const int settled_ms = 200;
const int settle_limit_ms = 2000;

// One read of the w x h part of the screen at x, y, as 0x00RRGGBB values.
bool read_screen(int x, int y, int w, int h, std::vector<uint32_t> *values)
{
   HDC screen_dc = GetDC(nullptr);
   if (!screen_dc)
      return false;
   HDC memory_dc = CreateCompatibleDC(screen_dc);
   BITMAPINFO info = {};
   info.bmiHeader.biSize = sizeof info.bmiHeader;
   info.bmiHeader.biWidth = w;
   info.bmiHeader.biHeight = -h;  // top row first
   info.bmiHeader.biPlanes = 1;
   info.bmiHeader.biBitCount = 32;
   info.bmiHeader.biCompression = BI_RGB;
   void *bits = nullptr;
   HBITMAP section = memory_dc ? CreateDIBSection(memory_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
   bool read = false;
   if (section) {
      HGDIOBJ old = SelectObject(memory_dc, section);
      read = BitBlt(memory_dc, 0, 0, w, h, screen_dc, x, y, SRCCOPY | CAPTUREBLT) != 0;
      GdiFlush();
      if (read) {
         values->resize(size_t(w) * h);
         memcpy(values->data(), bits, values->size() * sizeof(uint32_t));
         for (uint32_t &v : *values)
            v &= 0xffffff;
      }
      SelectObject(memory_dc, old);
      DeleteObject(section);
   }
   if (memory_dc)
      DeleteDC(memory_dc);
   ReleaseDC(nullptr, screen_dc);
   return read;
}

}  // namespace

std::string read_back_windows_screen(int width, int height, const std::function<bool()> &await_saved,
                                     bool *saved, ShownImage *image)
{
   // The save is over before the run goes on: the screen is read after it.
   *saved = await_saved();
   HWND window = win_get_window();
   if (!window || !gfx_driver)
      return "the program's window cannot be found";

   // The frame's place on the screen, and the part of it there.
   POINT origin = {0, 0};
   if (!ClientToScreen(window, &origin))
      return "the program's window cannot be found on the screen";
   const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
   const int x0 = origin.x < 0 ? 0 : origin.x, y0 = origin.y < 0 ? 0 : origin.y;
   const int x1 = origin.x + width < screen_w ? origin.x + width : screen_w;
   const int y1 = origin.y + height < screen_h ? origin.y + height : screen_h;
   const int w = x1 - x0, h = y1 - y0;
   if (w <= 0 || h <= 0)
      return "the program's window is not on the screen";

   // The window painted now from what the library drew, then read until
   // it holds still.
   RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
   auto values = std::make_shared<std::vector<uint32_t>>();
   std::vector<uint32_t> again;
   if (!read_screen(x0, y0, w, h, values.get()))
      return "the desktop will not be read back";
   bool settled = false;
   int quiet = 0;
   for (int waited = 0; waited < settle_limit_ms && !settled; waited += settle_step_ms) {
      Sleep(settle_step_ms);
      if (!read_screen(x0, y0, w, h, &again))
         return "the desktop will not be read back again";
      quiet = again == *values ? quiet + settle_step_ms : 0;
      settled = quiet > settled_ms;
      values->swap(again);
   }
   if (!settled)
      image->unsettled = "the screen was still changing after 2 s";

   // Each value's colour by the desktop's channels: 5-6-5 on a 16-bit
   // desktop, 8 bits each above that.
   image->hold(width, height, x0 - origin.x, y0 - origin.y, w, h, values->data(), size_t(w), values);
   HDC screen_dc = GetDC(nullptr);
   const int depth = screen_dc ? GetDeviceCaps(screen_dc, BITSPIXEL) : 32;
   if (screen_dc)
      ReleaseDC(nullptr, screen_dc);
   const uint32_t masks[3] = {0xff0000, 0x00ff00, 0x0000ff};
   const int bits16[3] = {5, 6, 5}, bits[3] = {8, 8, 8};
   image->use_masks(masks, depth == 16 ? bits16 : bits);
   image->screen = std::to_string(depth) + "-bit Windows";
   return "";
}
