// The keys that end the run as an interrupt, on every platform that hands
// them on as keys: Ctrl-C, and Ctrl-Break (Ctrl with Pause).
#ifndef TEST_SKIN_RUN_INTERRUPT_KEYS_H
#define TEST_SKIN_RUN_INTERRUPT_KEYS_H

// An interrupt key, typed by the user to end the run.
enum class Interrupt { none, ctrl_c, ctrl_break };

// Its name, as the user knows the key ("Ctrl-C").
const char *interrupt_key_name(Interrupt key);

// The interrupt key that a key of the library's keyboard is (its scan code
// above its character, as readkey() and the keyboard's callback give it),
// with ctrl telling whether a Ctrl key is held; or none.
Interrupt interrupt_of_key(int key, bool ctrl);

#endif
