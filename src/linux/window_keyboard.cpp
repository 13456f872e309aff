// The display window's keyboard. The library calls these callbacks from its
// own input thread, so they only post to the wakeup pipe.
#include "linux/window_keyboard.h"

#include "linux_os/signals.h"
#include "linux_os/wakeup.h"
#include "run/interrupt_keys.h"

#include <allegro.h>

#include <csignal>

namespace {

// Called for every key the library would buffer, as its scancode << 8 and
// its character. Returns 0 so that nothing is buffered.
int on_key(int key)
{
   if (interrupt_of_key(key, key_shifts & KB_CTRL_FLAG) != Interrupt::none)
      request_end(SIGINT);
   else
      post_keystroke();
   return 0;
}

}  // namespace

void start_window_keyboard()
{
   if (install_keyboard() != 0)
      return;
   keyboard_callback = on_key;
   clear_keybuf();
   set_close_button_callback(post_keystroke);
}
