/* For make bench-dos, on DOS: runs a program and appends to a file how long
 * it took, from its start to its end, in milliseconds, while typing a key
 * (the space bar) at every tick of the PC's clock (18.2 a second) into the
 * BIOS's keyboard buffer, so that a program that discards the keys typed
 * before its wait and then waits for one ends within a tick of reaching it.
 * The keys left over are taken back before it returns.
 * Usage: dostime FILE PROGRAM [ARGUMENT...] */
#include <dpmi.h>
#include <go32.h>
#include <process.h>
#include <stdio.h>
#include <sys/farptr.h>
#include <time.h>

/* The BIOS data area's keyboard buffer: its head and tail, and its bounds,
 * as offsets from 0040:0000 (its words are at 0040:head). */
#define KEYS_HEAD 0x41A
#define KEYS_TAIL 0x41C
#define KEYS_START 0x480
#define KEYS_END 0x482
#define SPACE_BAR 0x3920
#define TIMER_INTERRUPT 8

/* The linear memory's selector, kept where the interrupt handler can read
 * it: the one global state of this helper, as an interrupt forces it. */
static unsigned short low_memory;

static void type_a_key(void)
{
   unsigned short head = _farpeekw(low_memory, KEYS_HEAD);
   unsigned short tail = _farpeekw(low_memory, KEYS_TAIL);
   unsigned short next = tail + 2;
   if (next >= _farpeekw(low_memory, KEYS_END))
      next = _farpeekw(low_memory, KEYS_START);
   if (next == head)
      return; /* full */
   _farpokew(low_memory, 0x400 + tail, SPACE_BAR);
   _farpokew(low_memory, KEYS_TAIL, next);
}

static void type_a_key_end(void)
{
}

int main(int argc, char **argv)
{
   _go32_dpmi_seginfo typist, old;
   uclock_t start, took;
   FILE *out;
   int status;

   if (argc < 3)
      return 2;
   low_memory = _dos_ds;
   _go32_dpmi_lock_code(type_a_key, (char *)type_a_key_end - (char *)type_a_key);
   _go32_dpmi_lock_data(&low_memory, sizeof low_memory);
   _go32_dpmi_get_protected_mode_interrupt_vector(TIMER_INTERRUPT, &old);
   typist.pm_offset = (unsigned long)type_a_key;
   typist.pm_selector = _go32_my_cs();
   if (_go32_dpmi_chain_protected_mode_interrupt_vector(TIMER_INTERRUPT, &typist) != 0)
      return 2;
   start = uclock();
   status = spawnvp(P_WAIT, argv[2], argv + 2);
   took = uclock() - start;
   _go32_dpmi_set_protected_mode_interrupt_vector(TIMER_INTERRUPT, &old);
   _farpokew(low_memory, KEYS_HEAD, _farpeekw(low_memory, KEYS_TAIL));
   if (status != 0 || !(out = fopen(argv[1], "a")))
      return 2;
   fprintf(out, "%s %.1f\n", argv[2], took * 1000.0 / UCLOCKS_PER_SEC);
   return fclose(out) == 0 ? 0 : 2;
}
