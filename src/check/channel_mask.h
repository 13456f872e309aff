// Where a colour channel's bits lie in a pixel value, found from its mask,
// as a TrueColor visual or framebuffer gives it.
#ifndef TEST_SKIN_CHECK_CHANNEL_MASK_H
#define TEST_SKIN_CHECK_CHANNEL_MASK_H

#include <cstdint>

struct ChannelField {
   uint32_t mask = 0;
   int shift = 0;  // the place of its lowest bit
   int bits = 0;   // how many bits it has
};

// The field of a mask of contiguous bits (0 gives an empty field).
inline ChannelField channel_field(uint32_t mask)
{
   ChannelField f;
   f.mask = mask;
   while (f.shift < 32 && mask && !((mask >> f.shift) & 1))
      f.shift++;
   for (uint32_t m = mask ? mask >> f.shift : 0; m & 1; m >>= 1)
      f.bits++;
   return f;
}

// The channel of value as 16 bits, its n bits scaled to the whole range
// (each n-bit level v as v * 0xffff / (2^n - 1)): 31 of 5 bits is 0xffff,
// 1 is 0x0842.
inline uint16_t channel_16(const ChannelField &f, uint32_t value)
{
   const uint32_t v = (value & f.mask) >> f.shift;
   if (f.bits == 0)
      return 0;
   if (f.bits >= 16)
      return static_cast<uint16_t>(v >> (f.bits - 16));
   const uint64_t top = (uint64_t(1) << f.bits) - 1;
   return static_cast<uint16_t>(uint64_t(v) * 65535 / top);
}

#endif
