// The software blitters: one geometry (clipping, centring, doubling,
// stretching with 16.16 steps, alternate rows) for every depth, with a
// transparency rule per member.
#include <bit>
#include <cstring>

#include "display/bitmap.h"
#include "display/pixel_format.h"
#include "display/routines.h"
#include "foundation/mem.h"

namespace {

constexpr const char* kLineBufferName = "KQ_DSP scale line buffer.";
constexpr const char* kLineGrownName = "KQ_DSP bit_copy_transp_soft realloc scale line buffer";
constexpr int64_t kOne = 0x10000;  // 1.0 in 16.16

uint8_t* line_buffer = nullptr;
size_t line_capacity = 0;

bool grow_line_buffer(size_t bytes) {
    if (bytes <= line_capacity) return true;
    void* grown = kq_mem_realloc(line_buffer, bytes);
    if (!grown) return false;
    line_buffer = static_cast<uint8_t*>(grown);
    line_capacity = bytes;
    if (kq_dsp_names_blocks()) kq_mem_name(grown, kLineGrownName);
    return true;
}

struct Area {
    int32_t x, y, w, h;
};

Area area_of(const KQ_RECT* rect, const KQ_BITMAP* bitmap) {
    if (!rect) return {0, 0, bitmap->buffer_w, bitmap->buffer_h};
    return {rect->x, rect->y, rect->w, rect->h};
}

bool has_buffer(const KQ_BITMAP* bitmap) {
    return bitmap && bitmap->pixels && bitmap->buffer_w > 0 && bitmap->buffer_h > 0;
}

bool lies_within(const Area& a, const KQ_BITMAP* bitmap) {
    return a.x >= 0 && a.y >= 0 && a.w >= 0 && a.h >= 0 && a.x + a.w <= bitmap->buffer_w &&
           a.y + a.h <= bitmap->buffer_h;
}

// The destination test every copy starts with: an area that is empty or
// wholly outside the buffer copies nothing.
bool destination_passes(const KQ_BITMAP* destination, const KQ_RECT* destination_rect) {
    if (!has_buffer(destination)) return false;
    const Area d = area_of(destination_rect, destination);
    return d.w > 0 && d.h > 0 && d.x < destination->buffer_w && d.x + d.w > 0 && d.y < destination->buffer_h &&
           d.y + d.h > 0;
}

enum class Mode { plain, doubled, stretched };

// What a copy reads and writes once its rectangles are settled. Plain and
// doubled: s.w x s.h source pixels from (s.x, s.y) to (d.x, d.y), doubled
// as 2 x 2 blocks. Stretched: s onto d with the steps hs and vs.
struct Plan {
    Mode mode;
    bool alternate;
    Area s;
    Area d;
    int64_t hs, vs;
};

// Centres then clips; after clipping, an empty size copies nothing.
bool plan_plain(Area s, Area d, int32_t bw, int32_t bh, uint8_t flags, Plan* plan) {
    if (flags & KQ_BIT_CENTRE) {
        if (d.w < s.w)
            s.x += (s.w - d.w) >> 1;
        else
            d.x += (d.w - s.w) >> 1;
        if (d.h < s.h)
            s.y += (s.h - d.h) >> 1;
        else
            d.y += (d.h - s.h) >> 1;
    }
    if (d.x + d.w > bw) d.w = bw - d.x;
    if (d.y + d.h > bh) d.h = bh - d.y;
    if (d.x < 0) {
        const int32_t cut = -d.x;
        d.w -= cut;
        s.x += cut;
        s.w -= cut;
        d.x = 0;
    }
    if (d.y < 0) {
        const int32_t cut = -d.y;
        d.h -= cut;
        s.y += cut;
        s.h -= cut;
        d.y = 0;
    }
    const int32_t cw = d.w < s.w ? d.w : s.w, ch = d.h < s.h ? d.h : s.h;
    plan->s = {s.x, s.y, cw, ch};
    plan->d = {d.x, d.y, cw, ch};
    return cw > 0 && ch > 0;
}

// Clips then centres. A cut on the left or top drops half as many source
// pixels as destination pixels, rounded down, as the game's pictures expect.
bool plan_doubled(Area s, Area d, int32_t bw, int32_t bh, uint8_t flags, Plan* plan) {
    if (d.x + d.w > bw) d.w = bw - d.x;
    if (d.y + d.h > bh) d.h = bh - d.y;
    if (d.x < 0) {
        const int32_t nw = d.w + d.x;
        const int32_t cut = (d.w - nw) >> 1;
        s.x += cut;
        s.w -= cut;
        d.w = nw;
        d.x = 0;
    }
    if (d.y < 0) {
        const int32_t nh = d.h + d.y;
        const int32_t cut = (d.h - nh) >> 1;
        s.y += cut;
        s.h -= cut;
        d.h = nh;
        d.y = 0;
    }
    int32_t sx = s.x, sy = s.y, dx = d.x, dy = d.y;
    if (flags & KQ_BIT_CENTRE) {
        if (2 * s.w > d.w)
            sx += (s.w - (d.w >> 1)) >> 1;
        else
            dx += (d.w - 2 * s.w) >> 1;
        if (2 * s.h > d.h)
            sy += (s.h - (d.h >> 1)) >> 1;
        else
            dy += (d.h - 2 * s.h) >> 1;
    }
    const int32_t cw = s.w < (d.w >> 1) ? s.w : d.w >> 1, ch = s.h < (d.h >> 1) ? s.h : d.h >> 1;
    plan->s = {sx, sy, cw, ch};
    plan->d = {dx, dy, 2 * cw, 2 * ch};
    return cw > 0 && ch > 0;
}

// The source shrinks in proportion to what the destination loses.
bool plan_stretched(Area s, Area d, int32_t bw, int32_t bh, uint8_t flags, Plan* plan) {
    if (d.x + d.w > bw) {
        s.w = int32_t(int64_t(s.w) * (bw - d.x) / d.w);
        d.w = bw - d.x;
    }
    if (d.y + d.h > bh) {
        s.h = int32_t(int64_t(s.h) * (bh - d.y) / d.h);
        d.h = bh - d.y;
    }
    if (d.x < 0) {
        const int32_t nw = d.x + d.w;
        const int32_t ns = int32_t(int64_t(s.w) * nw / d.w);
        s.x += s.w - ns;
        s.w = ns;
        d.w = nw;
        d.x = 0;
    }
    if (d.y < 0) {
        const int32_t nh = d.y + d.h;
        const int32_t ns = int32_t(int64_t(s.h) * nh / d.h);
        s.y += s.h - ns;
        s.h = ns;
        d.h = nh;
        d.y = 0;
    }
    if (s.w <= 0 || s.h <= 0 || d.w <= 0 || d.h <= 0) return false;
    plan->vs = (int64_t(s.h) << 16) / d.h;
    plan->hs = (flags & KQ_BIT_UNIFORM) ? plan->vs : (int64_t(s.w) << 16) / d.w;
    plan->s = s;
    plan->d = d;
    return true;
}

bool plan_copy(const KQ_BITMAP* destination, const KQ_BITMAP* source, const KQ_RECT* destination_rect,
               const KQ_RECT* source_rect, uint8_t flags, Plan* plan) {
    if (!destination_passes(destination, destination_rect) || !has_buffer(source)) return false;
    const Area s = area_of(source_rect, source), d = area_of(destination_rect, destination);
    if (s.w <= 0 || s.h <= 0 || !lies_within(s, source)) return false;
    const int32_t bw = destination->buffer_w, bh = destination->buffer_h;
    plan->alternate = (flags & KQ_BIT_ALTERNATE) != 0;
    bool planned;
    if (flags & KQ_BIT_STRETCH) {
        plan->mode = Mode::stretched;
        planned = plan_stretched(s, d, bw, bh, flags, plan);
    } else if (flags & KQ_BIT_DOUBLE) {
        plan->mode = Mode::doubled;
        planned = plan_doubled(s, d, bw, bh, flags, plan);
    } else {
        plan->mode = Mode::plain;
        planned = plan_plain(s, d, bw, bh, flags, plan);
    }
    // The geometry keeps both areas inside their buffers; this holds it to
    // that whatever the rectangles were.
    return planned && lies_within(plan->s, source) && lies_within(plan->d, destination);
}

// Eight pixels at a time for the 8-bit rows, the screen-sized copies of the
// splash and the animations. Each returns how many pixels it did.
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kHigh = 0x8080808080808080ull;

uint64_t load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Copies the bytes that are not 0.
int32_t masked_bytes(uint8_t* d, const uint8_t* s, int32_t n) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint64_t v = load8(s + i);
        // High bit of each byte set exactly when that byte is not 0.
        const uint64_t nonzero = (((v & kLow7) + kLow7) | v) & kHigh;
        const uint64_t keep = (nonzero >> 7) * 0xFF;
        const uint64_t out = (v & keep) | (load8(d + i) & ~keep);
        std::memcpy(d + i, &out, 8);
    }
    return i;
}

// Writes every byte twice; the lane order needs a little-endian machine.
int32_t double_bytes(uint8_t* d, const uint8_t* s, int32_t n) {
    if constexpr (std::endian::native != std::endian::little) return 0;
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t four;
        std::memcpy(&four, s + i, 4);
        uint64_t v = four;
        v = (v | v << 16) & 0x0000FFFF0000FFFFull;
        v = (v | v << 8) & 0x00FF00FF00FF00FFull;
        v |= v << 8;
        std::memcpy(d + 2 * i, &v, 8);
    }
    return i;
}

// Transparency rules. An opaque copy writes rows directly and repeats them
// by block copies; the others build repeated rows in the line buffer and
// write the pixels that are not transparent.
struct Opaque {
    static constexpr bool opaque = true;
    static constexpr bool skips = false;
    bool skip(const uint8_t*) const { return false; }
};
struct AllPixels {  // the transparent copies at 24 and 32 bits
    static constexpr bool opaque = false;
    static constexpr bool skips = false;
    bool skip(const uint8_t*) const { return false; }
};
struct IndexZero {
    static constexpr bool opaque = false;
    static constexpr bool skips = true;
    bool skip(const uint8_t* p) const { return *p == 0; }
};
struct Key16 {
    static constexpr bool opaque = false;
    static constexpr bool skips = true;
    uint16_t key;
    bool skip(const uint8_t* p) const { return uint16_t(p[0] | p[1] << 8) == key; }
};

template <int N, class Rule>
class Copier {
public:
    Copier(const Plan& plan, KQ_BITMAP* destination, const KQ_BITMAP* source, Rule rule)
        : p_(plan), rule_(rule), dst_pitch_(size_t(destination->buffer_w) * N),
          src_pitch_(size_t(source->buffer_w) * N),
          dst_(destination->pixels + size_t(plan.d.y) * dst_pitch_ + size_t(plan.d.x) * N),
          src_(source->pixels + size_t(plan.s.y) * src_pitch_ + size_t(plan.s.x) * N) {}

    // Bytes of line buffer the copy needs; 0 for none.
    size_t line_bytes() const {
        if (Rule::opaque) return 0;
        if (p_.mode == Mode::stretched || (p_.mode == Mode::doubled && !p_.alternate)) return size_t(p_.d.w) * N;
        return 0;
    }

    void run(uint8_t* line) {
        line_ = line;
        switch (p_.mode) {
        case Mode::plain: plain(); break;
        case Mode::doubled: doubled(); break;
        case Mode::stretched: stretched(); break;
        }
    }

private:
    static void put(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, N); }

    void masked(uint8_t* d, const uint8_t* s, int32_t n) const {
        if (!Rule::skips) {
            std::memcpy(d, s, size_t(n) * N);
            return;
        }
        int32_t i = 0;
        if constexpr (N == 1) i = masked_bytes(d, s, n);
        for (d += i * N, s += i * N; i < n; ++i, d += N, s += N)
            if (!rule_.skip(s)) put(d, s);
    }

    static void double_row(uint8_t* d, const uint8_t* s, int32_t n) {
        int32_t i = 0;
        if constexpr (N == 1) i = double_bytes(d, s, n);
        for (d += 2 * i * N, s += i * N; i < n; ++i, s += N, d += 2 * N) {
            put(d, s);
            put(d + N, s);
        }
    }

    void plain() {
        for (int32_t r = 0; r < p_.s.h; ++r) masked(dst_ + r * dst_pitch_, src_ + r * src_pitch_, p_.s.w);
    }

    void doubled() {
        const int32_t cw = p_.s.w;
        for (int32_t r = 0; r < p_.s.h; ++r) {
            const uint8_t* in = src_ + r * src_pitch_;
            uint8_t* out = dst_ + size_t(2 * r) * dst_pitch_;
            if (Rule::opaque) {
                double_row(out, in, cw);
                if (!p_.alternate) std::memcpy(out + dst_pitch_, out, size_t(2 * cw) * N);
            } else if (p_.alternate) {
                for (int32_t i = 0; i < cw; ++i, in += N, out += 2 * N)
                    if (!rule_.skip(in)) {
                        put(out, in);
                        put(out + N, in);
                    }
            } else {
                double_row(line_, in, cw);
                masked(out, line_, 2 * cw);
                masked(out + dst_pitch_, line_, 2 * cw);
            }
        }
    }

    // One destination row from one source row; returns the pixels written,
    // which fall short of the width only when a uniform step runs out of
    // source columns first. Walking the source and repeating each pixel
    // while the accumulator is behind gives destination pixel j the source
    // pixel floor(j x step), which is what this computes directly.
    int32_t walk(uint8_t* out, const uint8_t* in) const {
        int64_t acc = 0;
        for (int32_t j = 0; j < walk_width_; ++j, acc += p_.hs, out += N) put(out, in + (acc >> 16) * N);
        return walk_width_;
    }

    // The destination pixels whose source column j x step lies in the source.
    static int32_t reached(const Plan& p) {
        if (p.mode != Mode::stretched) return 0;
        const int64_t within = ((int64_t(p.s.w) << 16) + p.hs - 1) / p.hs;
        return within < p.d.w ? int32_t(within) : p.d.w;
    }

    void emit(int32_t source_row, int32_t row) {
        if (p_.alternate && (row & 1)) return;
        uint8_t* out = dst_ + size_t(row) * dst_pitch_;
        if (Rule::opaque) {
            if (source_row == last_source_row_) {
                std::memcpy(out, last_row_, size_t(walked_) * N);
                return;
            }
            walked_ = walk(out, src_ + size_t(source_row) * src_pitch_);
            last_row_ = out;
        } else {
            if (source_row != last_source_row_) walked_ = walk(line_, src_ + size_t(source_row) * src_pitch_);
            masked(out, line_, walked_);
        }
        last_source_row_ = source_row;
    }

    void stretched() {
        int64_t v = 0;
        int32_t left = p_.d.h, row = 0;
        for (int32_t source_row = 0; source_row < p_.s.h && left > 0; ++source_row) {
            v -= kOne;
            if (p_.vs <= kOne) {
                emit(source_row, row++);
                --left;
                v += p_.vs;
                while (v < 0 && left > 0) {
                    emit(source_row, row++);
                    --left;
                    v += p_.vs;
                }
            } else if (v < 0) {
                emit(source_row, row++);
                v += p_.vs;
                --left;
            }
        }
    }

    const Plan& p_;
    Rule rule_;
    size_t dst_pitch_, src_pitch_;
    uint8_t* dst_;
    const uint8_t* src_;
    uint8_t* line_ = nullptr;
    int32_t last_source_row_ = -1;
    uint8_t* last_row_ = nullptr;
    int32_t walked_ = 0;
    const int32_t walk_width_ = reached(p_);
};

template <int N, class Rule>
void copy(KQ_BITMAP* destination, const KQ_BITMAP* source, const KQ_RECT* destination_rect,
          const KQ_RECT* source_rect, uint8_t flags, Rule rule) {
    Plan plan;
    if (!plan_copy(destination, source, destination_rect, source_rect, flags, &plan)) return;
    Copier<N, Rule> copier(plan, destination, source, rule);
    const size_t need = copier.line_bytes();
    if (need && !grow_line_buffer(need)) return;
    copier.run(line_buffer);
}

bool both(const KQ_BITMAP* a, const KQ_BITMAP* b, int bpp) {
    return a && b && a->bpp == bpp && b->bpp == bpp;
}

// Brings an operand to the member's depth in place; false when it cannot.
bool bring_to(KQ_BITMAP* bitmap, int bpp, uint8_t target) {
    if (bitmap->bpp == bpp) return true;
    if (bpp == 16 && !kq_dsp_pixel_format_known()) return false;
    return kq_bit_convert(bitmap, target) == 1;
}

// The 16- and 32-bit members: two 8-bit operands go to the 8-bit member of
// the same kind; otherwise, for a copy that writes somewhere, the source and
// then the destination are brought to the member's depth for good.
template <int N, class Rule>
void copy_converting(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                     const KQ_RECT* source_rect, uint8_t flags, KQ_BIT_COPY_PROC eight_bit, uint8_t target, Rule rule) {
    if (!destination || !source) return;
    if (both(destination, source, 8)) return eight_bit(destination, source, destination_rect, source_rect, flags);
    if (!destination_passes(destination, destination_rect) || !bring_to(source, 8 * N, target) ||
        !bring_to(destination, 8 * N, target))
        return;
    copy<N>(destination, source, destination_rect, source_rect, flags, rule);
}

}  // namespace

int kq_bit_line_buffer_init() {
    if (line_buffer) return 1;
    line_buffer = static_cast<uint8_t*>(kq_mem_malloc(KQ_BIT_LINE_BUFFER_START));
    if (!line_buffer) return 0;
    line_capacity = KQ_BIT_LINE_BUFFER_START;
    if (kq_dsp_names_blocks()) kq_mem_name(line_buffer, kLineBufferName);
    return 1;
}

void kq_bit_line_buffer_free() {
    if (line_buffer) kq_mem_free(line_buffer);
    line_buffer = nullptr;
    line_capacity = 0;
}

size_t kq_bit_line_buffer_capacity() {
    return line_capacity;
}

void kq_bit_copy_soft_8(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                        const KQ_RECT* source_rect, uint8_t flags) {
    if (both(destination, source, 8)) copy<1>(destination, source, destination_rect, source_rect, flags, Opaque{});
}

void kq_bit_copy_transp_soft_8(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                               const KQ_RECT* source_rect, uint8_t flags) {
    if (both(destination, source, 8))
        copy<1>(destination, source, destination_rect, source_rect, flags, IndexZero{});
}

void kq_bit_copy_soft_16(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                         const KQ_RECT* source_rect, uint8_t flags) {
    copy_converting<2>(destination, source, destination_rect, source_rect, flags, kq_bit_copy_soft_8, 16, Opaque{});
}

void kq_bit_copy_transp_soft_16(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                                const KQ_RECT* source_rect, uint8_t flags) {
    copy_converting<2>(destination, source, destination_rect, source_rect, flags, kq_bit_copy_transp_soft_8,
                       16 | KQ_BIT_KEY, Key16{uint16_t(kq_dsp_pixel_format.key)});
}

void kq_bit_copy_soft_24(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                         const KQ_RECT* source_rect, uint8_t flags) {
    if (both(destination, source, 24)) copy<3>(destination, source, destination_rect, source_rect, flags, Opaque{});
}

void kq_bit_copy_transp_soft_24(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                                const KQ_RECT* source_rect, uint8_t flags) {
    if (both(destination, source, 24))
        copy<3>(destination, source, destination_rect, source_rect, flags, AllPixels{});
}

void kq_bit_copy_soft_32(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                         const KQ_RECT* source_rect, uint8_t flags) {
    copy_converting<4>(destination, source, destination_rect, source_rect, flags, kq_bit_copy_soft_8, 32, Opaque{});
}

void kq_bit_copy_transp_soft_32(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                                const KQ_RECT* source_rect, uint8_t flags) {
    copy_converting<4>(destination, source, destination_rect, source_rect, flags, kq_bit_copy_transp_soft_8, 32,
                       AllPixels{});
}
