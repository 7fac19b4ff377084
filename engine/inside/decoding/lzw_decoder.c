/* TIFF LZW strips decoded in one pass.
 *
 * The engine's LZW filter is written for streams that arrive in pieces: it
 * reads a code a few bits at a time and copies every string byte by byte
 * through its table, about 65 instructions for every byte it writes. A TIFF
 * strip is whole in memory, and so is the output it decodes to, so here a
 * code is taken from a 64-bit bit buffer and its string is copied from where
 * it was first written, which is where every string of the table stands in
 * the output already.
 *
 * The result is byte for byte what the engine's filter gives, for strips
 * that follow the TIFF 6.0 form: codes most significant bit first, the code
 * size growing one code early, a string for every code up to the end code.
 * Anything else is declined, and the filter decodes the strip again from
 * its start: the older TIFF form, a code the table does not hold yet, a
 * table grown full without a reset, a string that does not fit in what is
 * left of the output, data that ends before its end code. What was written
 * before such a point is what the filter writes there too. */
#include "decoding.h"

#include "std.h"
#include "gsmalloc.h"
#include "strimpl.h"
#include "slzwx.h"
#include "stream.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

enum {
    lzw_reset = 256,
    lzw_end = 257,
    lzw_first = 258,
    lzw_table_size = 4096
};

/* Up to the next eight bytes of the strip, first byte highest. */
static uint64_t next_bytes(const unsigned char *in, const unsigned char *end)
{
    uint64_t bytes = 0;
    int i;

    if (end - in >= 8) {
        __builtin_memcpy(&bytes, in, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        bytes = __builtin_bswap64(bytes);
#endif
        return bytes;
    }
    for (i = 0; i < 8; i++)
        bytes = bytes << 8 | (in + i < end ? in[i] : 0);
    return bytes;
}

int xps2pdf_lzw_decode_strip(const unsigned char *in, size_t in_length, unsigned char *out,
                             size_t out_length)
{
    /* Where the string of each code stands in the output, and its length. */
    uint32_t start[lzw_table_size];
    uint32_t length[lzw_table_size];
    const unsigned char *in_end = in + in_length;
    uint64_t bits = 0;
    int bit_count = 0; /* the low bit_count bits of bits are unread */
    int code_size = 9;
    int grow_at = (1 << 9) - 1;
    int next_code = lzw_first;
    int prev_code = -1;
    uint32_t prev_start = 0, prev_length = 0;
    uint32_t q = 0;

    /* The older form starts with a reset code in reversed bit order. */
    if (in_length < 2 || (in[0] == 0 && (in[1] & 0x01)) || out_length > UINT32_MAX)
        return 0;
    for (;;) {
        int code;
        uint32_t string_length;

        if (bit_count < code_size) {
            /* Whole bytes, as many as fit beside the unread bits. */
            int taken = (63 - bit_count) >> 3;
            int left = (int)(in_end - in) < taken ? (int)(in_end - in) : taken;

            if (left > 0) {
                bits = bits << (8 * left) | next_bytes(in, in_end) >> (64 - 8 * left);
                in += left;
                bit_count += 8 * left;
            }
            if (bit_count < code_size)
                return 0;
        }
        bit_count -= code_size;
        code = (int)(bits >> bit_count) & ((1 << code_size) - 1);

        if (code < lzw_reset) {
            if (q >= out_length)
                return 0;
            out[q] = (unsigned char)code;
            string_length = 1;
        } else if (code >= lzw_first && code < next_code) {
            const unsigned char *from = out + start[code];
            uint32_t i;

            string_length = length[code];
            if (out_length - q < string_length)
                return 0;
            if (string_length <= 16) {
                for (i = 0; i < string_length; i++)
                    out[q + i] = from[i];
            } else {
                memcpy(out + q, from, string_length);
            }
        } else if (code == lzw_reset) {
            next_code = lzw_first;
            code_size = 9;
            grow_at = (1 << 9) - 1;
            prev_code = -1;
            continue;
        } else if (code == lzw_end) {
            return 1;
        } else if (code == next_code && prev_code >= 0) {
            /* The code being defined: the previous string, which ends
             * where this one starts, and its own first byte. */
            string_length = prev_length + 1;
            if (out_length - q < string_length)
                return 0;
            memcpy(out + q, out + prev_start, prev_length);
            out[q + prev_length] = out[prev_start];
        } else {
            return 0;
        }

        /* A new code: the previous string and this string's first byte,
         * which follows it in the output. */
        if (prev_code >= 0) {
            if (next_code == lzw_table_size)
                return 0;
            start[next_code] = prev_start;
            length[next_code] = prev_length + 1;
            if (++next_code == grow_at && next_code < lzw_table_size - 1) {
                code_size++;
                grow_at = (1 << code_size) - 1;
            }
        }
        prev_code = code;
        prev_start = q;
        prev_length = string_length;
        q += string_length;
    }
}

/* The engine's own LZW filter over a whole strip, set up as the TIFF reader
 * sets it up: the answer our decoder is held to in the tests. -1 for data the
 * filter reports as damaged. */
int xps2pdf_filter_lzw_decode(const unsigned char *in, size_t in_length, unsigned char *out,
                              size_t out_length)
{
    gs_memory_t *memory = gs_malloc_init();
    stream_LZW_state state;
    stream_cursor_read read;
    stream_cursor_write write;
    int code;

    if (memory == NULL)
        return -1;
    s_init_state((stream_state *)&state, &s_LZWD_template, memory);
    s_LZWD_template.set_defaults((stream_state *)&state);
    state.EarlyChange = 1;
    state.FirstBitLowOrder = 0;
    state.OldTiff = 0;
    s_LZWD_template.init((stream_state *)&state);
    read.ptr = in - 1;
    read.limit = in + in_length - 1;
    write.ptr = out - 1;
    write.limit = out + out_length - 1;
    code = s_LZWD_template.process((stream_state *)&state, &read, &write, true);
    s_LZWD_template.release((stream_state *)&state);
    gs_malloc_release(memory);
    return code == ERRC ? -1 : 0;
}
