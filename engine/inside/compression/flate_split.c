/* Flate compression of a large buffer in two parts, on two threads.
 *
 * A large image takes most of a page's time in compression. Its data is cut
 * in two, each part compressed on its own thread, and the two are joined
 * into one Deflate stream: the first has its final-block flag cleared and is
 * closed by an empty stored block, which brings the second to a byte
 * boundary, as a zlib sync flush does. The second part cannot refer back
 * into the first, which costs a few bytes. Finding the first part's final
 * block means reading its codes through, so the first part is the smaller.
 *
 * Where a buffer is cut depends on its length alone, never on the machine,
 * so the same input always gives the same output.
 */
#include "compression.h"

#include <libdeflate.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* Shorter buffers are compressed whole: the time a thread saves them is
 * small beside what the cut costs in size. */
#define SHORTEST_CUT (512 * 1024)

/* So is data that packs tightly (a logo's flat colours): it compresses
 * quickly anyway, and the few bytes the cut costs weigh most beside its
 * small output. A sample from its middle tells. */
#define SAMPLE_SIZE (64 * 1024)
#define TIGHT_RATIO 8

/* ---- Finding the final block of a Deflate stream ---- */

struct bit_reader {
    const unsigned char *data;
    size_t length;
    size_t next;   /* the next byte to load */
    uint64_t bits; /* the loaded bits, the next one lowest */
    int count;     /* how many bits are loaded */
};

/* Loads whole bytes until at least 56 bits are loaded, or the data ends. */
static inline void load(struct bit_reader *r)
{
    if (r->next + 8 <= r->length) {
        uint64_t word;

        __builtin_memcpy(&word, r->data + r->next, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        word = __builtin_bswap64(word);
#endif
        r->bits |= word << r->count;
        r->next += (size_t)(63 - r->count) >> 3;
        r->count |= 56;
        /* Past the counted bits lie the next ones, or zeros. */
        r->bits &= ~(uint64_t)0 >> (64 - r->count);
        return;
    }
    while (r->count <= 56 && r->next < r->length) {
        r->bits |= (uint64_t)r->data[r->next++] << r->count;
        r->count += 8;
    }
}

static size_t bit_position(const struct bit_reader *r)
{
    return r->next * 8 - (size_t)r->count;
}

static int take_bits(struct bit_reader *r, int n, uint32_t *value)
{
    if (r->count < n) {
        load(r);
        if (r->count < n)
            return 0;
    }
    *value = (uint32_t)(r->bits & ((1u << n) - 1));
    r->bits >>= n;
    r->count -= n;
    return 1;
}

/* A canonical Huffman code. Codes of up to FAST_BITS bits are found in a
 * table indexed by the next FAST_BITS input bits; longer ones (rare, since
 * they are the rarest symbols) bit by bit. Each entry is symbol << 7 |
 * kind << 5 | the bits to pass over: the code's and those of the extra value
 * that follows it; 0 in the table where the code is longer or damaged. */
#define FAST_BITS 10
enum { PLAIN = 1, END_OF_BLOCK = 2, LENGTH = 3 };
enum code_use { CODE_LENGTHS, LITERALS, DISTANCES };

struct huffman {
    uint16_t table[1 << FAST_BITS];
    uint16_t count[16];    /* codes of each length */
    uint16_t in_order[288]; /* the entries, in the order of their codes */
};

static unsigned entry_for(enum code_use use, int symbol, int len)
{
    if (use == LITERALS) {
        if (symbol < 256)
            return (unsigned)symbol << 7 | PLAIN << 5 | (unsigned)len;
        if (symbol == 256)
            return (unsigned)symbol << 7 | END_OF_BLOCK << 5 | (unsigned)len;
        if (symbol > 285)
            return 0;
        return (unsigned)symbol << 7 | LENGTH << 5 |
               (unsigned)(len + (symbol < 265 || symbol == 285 ? 0 : (symbol - 261) / 4));
    }
    if (use == DISTANCES)
        return symbol > 29 ? 0 : (unsigned)symbol << 7 | PLAIN << 5 |
                                     (unsigned)(len + (symbol < 4 ? 0 : (symbol - 2) / 2));
    return (unsigned)symbol << 7 | PLAIN << 5 | (unsigned)len;
}

static int build_code(struct huffman *h, const unsigned char *lengths, int symbols, enum code_use use)
{
    int next[16], offset[16];
    long room = 1;

    memset(h->count, 0, sizeof(h->count));
    for (int s = 0; s < symbols; s++)
        h->count[lengths[s]]++;
    h->count[0] = 0;
    for (int len = 1; len <= 15; len++) {  /* an over-full code is damage */
        room = room * 2 - h->count[len];
        if (room < 0)
            return 0;
    }
    next[1] = offset[1] = 0;
    for (int len = 2; len <= 15; len++) {
        next[len] = (next[len - 1] + h->count[len - 1]) << 1;
        offset[len] = offset[len - 1] + h->count[len - 1];
    }
    memset(h->table, 0, sizeof(h->table));
    for (int s = 0; s < symbols; s++) {
        int len = lengths[s];
        uint32_t code, reversed = 0;
        uint16_t entry;

        if (len == 0)
            continue;
        entry = (uint16_t)entry_for(use, s, len);
        h->in_order[offset[len]++] = entry;
        code = (uint32_t)next[len]++;
        if (len > FAST_BITS)
            continue;
        for (int i = 0; i < len; i++)
            reversed |= ((code >> i) & 1) << (len - 1 - i);
        for (uint32_t slot = reversed; slot < (1u << FAST_BITS); slot += 1u << len)
            h->table[slot] = entry;
    }
    return 1;
}

/* The entry of a code longer than the table holds, read bit by bit (the
 * first bit of a code is its highest); 0 when no code matches. */
static unsigned long_code_entry(uint64_t bits, const struct huffman *h)
{
    int code = 0, first = 0, index = 0;

    for (int len = 1; len <= 15; len++) {
        code |= (int)(bits & 1);
        bits >>= 1;
        if (code - first < h->count[len])
            return h->in_order[index + code - first];
        index += h->count[len];
        first = (first + h->count[len]) << 1;
        code <<= 1;
    }
    return 0;
}

/* Takes one code and the extra value after it; its entry, 0 on damage. */
static inline unsigned take_code(struct bit_reader *r, const struct huffman *h)
{
    unsigned entry, skip;

    if (r->count < 32)
        load(r);
    entry = h->table[r->bits & ((1u << FAST_BITS) - 1)];
    if (entry == 0)
        entry = long_code_entry(r->bits, h);
    skip = entry & 31;
    if (skip == 0 || skip > (unsigned)r->count)
        return 0;
    r->bits >>= skip;
    r->count -= (int)skip;
    return entry;
}

struct block_codes {
    struct huffman lit, dist;
};

static int read_fixed_codes(struct block_codes *c)
{
    unsigned char lengths[288 + 32];
    int s;

    for (s = 0; s < 144; s++)
        lengths[s] = 8;
    for (; s < 256; s++)
        lengths[s] = 9;
    for (; s < 280; s++)
        lengths[s] = 7;
    for (; s < 288; s++)
        lengths[s] = 8;
    memset(lengths + 288, 5, 32);
    return build_code(&c->lit, lengths, 288, LITERALS) && build_code(&c->dist, lengths + 288, 32, DISTANCES);
}

static int read_dynamic_codes(struct bit_reader *r, struct block_codes *c)
{
    static const unsigned char order[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                             11, 4, 12, 3, 13, 2, 14, 1, 15 };
    unsigned char code_lengths[19] = { 0 }, lengths[286 + 30];
    struct huffman length_code;
    uint32_t hlit, hdist, hclen, v;
    int total, n = 0;

    if (!take_bits(r, 5, &hlit) || !take_bits(r, 5, &hdist) || !take_bits(r, 4, &hclen))
        return 0;
    hlit += 257;
    hdist += 1;
    if (hlit > 286 || hdist > 30)
        return 0;
    for (uint32_t i = 0; i < hclen + 4; i++) {
        if (!take_bits(r, 3, &v))
            return 0;
        code_lengths[order[i]] = (unsigned char)v;
    }
    if (!build_code(&length_code, code_lengths, 19, CODE_LENGTHS))
        return 0;
    total = (int)(hlit + hdist);
    while (n < total) {
        unsigned entry = take_code(r, &length_code);
        int symbol = (int)(entry >> 7), repeat, value = 0;

        if (entry == 0)
            return 0;
        if (symbol < 16) {
            lengths[n++] = (unsigned char)symbol;
            continue;
        }
        if (symbol == 16) {
            if (n == 0 || !take_bits(r, 2, &v))
                return 0;
            value = lengths[n - 1];
            repeat = 3 + (int)v;
        } else if (symbol == 17) {
            if (!take_bits(r, 3, &v))
                return 0;
            repeat = 3 + (int)v;
        } else {
            if (!take_bits(r, 7, &v))
                return 0;
            repeat = 11 + (int)v;
        }
        if (n + repeat > total)
            return 0;
        memset(lengths + n, value, (size_t)repeat);
        n += repeat;
    }
    if (lengths[256] == 0)
        return 0;
    return build_code(&c->lit, lengths, (int)hlit, LITERALS) &&
           build_code(&c->dist, lengths + hlit, (int)hdist, DISTANCES);
}

/* Passes over the codes of a Huffman-coded block, up to its end code. The
 * reader is worked on as a copy of its own, which stays in registers. */
static int skip_coded_block(struct bit_reader *reader, const struct block_codes *c)
{
    struct bit_reader r = *reader;
    int ended;

    for (;;) {
        unsigned entry = take_code(&r, &c->lit);
        unsigned kind = (entry >> 5) & 3;

        if (kind == PLAIN)
            continue;
        ended = kind == END_OF_BLOCK;
        if (ended || kind != LENGTH || take_code(&r, &c->dist) == 0)
            break;
    }
    *reader = r;
    return ended;
}

/* Passes over a stored block, after its three header bits. */
static int skip_stored_block(struct bit_reader *r)
{
    uint32_t len, nlen, ignored;
    size_t at;

    if (!take_bits(r, r->count % 8, &ignored) || !take_bits(r, 16, &len) || !take_bits(r, 16, &nlen) ||
        (len ^ 0xffff) != nlen)
        return 0;
    at = bit_position(r) / 8 + len;
    if (at > r->length)
        return 0;
    r->next = at;
    r->bits = 0;
    r->count = 0;
    return 1;
}

int xps2pdf_deflate_final_block(const unsigned char *data, size_t length, size_t *final_start,
                                size_t *end)
{
    struct bit_reader r = { data, length, 0, 0, 0 };
    struct block_codes *codes = malloc(sizeof(*codes));
    int found = 0;

    if (codes == NULL)
        return 0;
    for (;;) {
        size_t start = bit_position(&r);
        uint32_t final, type;

        if (!take_bits(&r, 1, &final) || !take_bits(&r, 2, &type))
            break;
        if (type == 0) {
            if (!skip_stored_block(&r))
                break;
        } else if (type == 1 || type == 2) {
            if (!(type == 1 ? read_fixed_codes(codes) : read_dynamic_codes(&r, codes)) ||
                !skip_coded_block(&r, codes))
                break;
        } else {
            break;
        }
        if (final) {
            *final_start = start;
            *end = bit_position(&r);
            found = 1;
            break;
        }
    }
    free(codes);
    return found;
}

/* ---- Compressing the two parts ---- */

static int packs_tightly(const unsigned char *in, size_t length)
{
    struct libdeflate_compressor *compressor = libdeflate_alloc_compressor(1);
    unsigned char out[SAMPLE_SIZE / TIGHT_RATIO];
    size_t packed;

    if (compressor == NULL)
        return 1;
    packed = libdeflate_deflate_compress(compressor, in + (length - SAMPLE_SIZE) / 2, SAMPLE_SIZE, out,
                                         sizeof(out));
    libdeflate_free_compressor(compressor);
    /* 0: it did not fit in an eighth of the sample. */
    return packed != 0;
}

struct part {
    const unsigned char *in;
    size_t in_length;
    int level;
    int find_final;     /* the first part: its final block is found */
    unsigned char *out; /* NULL when compressing failed */
    size_t out_length;
    size_t final_start; /* the bit of its final-block flag */
    size_t end;         /* the bits up to the end of its final block */
};

static void *compress_part(void *arg)
{
    struct part *p = arg;

    p->out = xps2pdf_deflate_whole(p->in, p->in_length, p->level, 1, &p->out_length);
    if (p->out != NULL && p->find_final &&
        !xps2pdf_deflate_final_block(p->out, p->out_length, &p->final_start, &p->end)) {
        free(p->out);
        p->out = NULL;
    }
    return NULL;
}

static void put_big_endian(unsigned char *at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        at[i] = (unsigned char)(value >> (8 * (bytes - 1 - i)));
}

/* Joins the two compressed parts into out, which has room enough. */
static size_t join_parts(const struct part *first, const struct part *second, unsigned char *out)
{
    size_t used = (first->end + 7) / 8;
    /* The empty stored block: a three-bit header of zeros, then from the next
     * byte boundary a length of 0 and its complement. */
    size_t closed = (first->end + 3 + 7) / 8;

    memcpy(out, first->out, used);
    out[first->final_start / 8] &= (unsigned char)~(1u << (first->final_start % 8));
    if (first->end % 8 != 0)
        out[used - 1] &= (unsigned char)((1u << (first->end % 8)) - 1);
    memset(out + used, 0, closed - used);
    memcpy(out + closed, "\x00\x00\xff\xff", 4);
    memcpy(out + closed + 4, second->out, second->out_length);
    return closed + 4 + second->out_length;
}

unsigned char *xps2pdf_deflate_split(const unsigned char *in, size_t length, int level, int raw,
                                     size_t *out_length)
{
    struct part first = { 0 }, second = { 0 };
    pthread_t helper;
    unsigned char *out = NULL;

    if (length < SHORTEST_CUT || packs_tightly(in, length))
        return NULL;
    first.in = in;
    first.in_length = length / 20 * 9;
    second.in = in + first.in_length;
    second.in_length = length - first.in_length;
    first.level = second.level = level;
    first.find_final = 1;
    if (pthread_create(&helper, NULL, compress_part, &first) == 0) {
        compress_part(&second);
        pthread_join(helper, NULL);
    } else {
        compress_part(&first);
        compress_part(&second);
    }
    if (first.out != NULL && second.out != NULL)
        out = malloc(2 + first.out_length + 5 + second.out_length + 4);
    if (out != NULL) {
        size_t at = 0;

        if (!raw) {
            /* The zlib header as libdeflate writes it: a 32 KiB window and
             * the compression level's class, then the checksum. */
            unsigned hint = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
            unsigned header = 0x7800 | hint << 6;

            header += 31 - header % 31;
            put_big_endian(out, header, 2);
            at = 2;
        }
        at += join_parts(&first, &second, out + at);
        if (!raw) {
            put_big_endian(out + at, libdeflate_adler32(1, in, length), 4);
            at += 4;
        }
        *out_length = at;
    }
    free(first.out);
    free(second.out);
    return out;
}
