// Indexes of blocks used as dictionaries; see block_index.h.
#include "natives/series/block_index.h"

#include <algorithm>
#include <vector>

#include "core/alloc.h"
#include "core/fast_paths.h"
#include "core/image_state.h"
#include "core/series.h"
#include "natives/series/matching.h"

namespace {

// Blocks shorter than this are scanned: building and keeping an index costs more.
constexpr int64_t kMinIndexedLength = 32;
// Searches of one block, without an index, before one is built for it.
constexpr int kSearchesBeforeIndex = 3;
// Indexes kept at once; the oldest goes when another is built.
constexpr int kMaxIndexes = 16;
// Overwrites noted before the next search beyond which the index is dropped instead.
constexpr size_t kMaxPending = 4096;

constexpr uint64_t kUnfiled = 0;

// Positions by hash: an open-addressed table with linear probing, each hash with its
// positions in ascending order, the first in the table and any others in a list of their
// own (keys of a dictionary have one position each). A hash whose positions are all gone
// keeps its place until the table is rebuilt, so that probing stays simple.
class PositionTable {
  public:
    void add(uint64_t hash, uint32_t p) {
        Bucket& b = find_or_add(hash);
        if (b.first == kNone) {
            b.first = p;
            return;
        }
        if (b.more == 0) b.more = new_list();
        std::vector<uint32_t>& more = lists_[b.more - 1];
        if (p < b.first) std::swap(p, b.first);
        more.insert(std::lower_bound(more.begin(), more.end(), p), p);
    }

    void remove(uint64_t hash, uint32_t p) {
        Bucket* b = find(hash);
        if (!b || b->first == kNone) return;
        std::vector<uint32_t>* more = b->more ? &lists_[b->more - 1] : nullptr;
        if (b->first == p) {
            if (!more) {
                b->first = kNone;
                return;
            }
            b->first = more->front();
            more->erase(more->begin());
        } else if (more) {
            auto where = std::lower_bound(more->begin(), more->end(), p);
            if (where == more->end() || *where != p) return;
            more->erase(where);
        }
        if (more && more->empty()) {
            free_.push_back(b->more);
            b->more = 0;
        }
    }

    // Offers the hash's positions at or after `from` to `take` in ascending order until
    // it accepts one.
    template <class Take>
    void search(uint64_t hash, uint32_t from, Take take) const {
        const Bucket* b = const_cast<PositionTable*>(this)->find(hash);
        if (!b || b->first == kNone) return;
        if (b->first >= from && take(b->first)) return;
        if (!b->more) return;
        const std::vector<uint32_t>& more = lists_[b->more - 1];
        for (auto p = std::lower_bound(more.begin(), more.end(), from); p != more.end(); ++p)
            if (take(*p)) return;
    }

  private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Bucket {
        uint64_t hash = kUnfiled;  // kUnfiled: a free slot
        uint32_t first = kNone;
        uint32_t more = 0;  // 1 + the index of the other positions' list, or 0
    };

    Bucket* find(uint64_t hash) {
        if (buckets_.empty()) return nullptr;
        for (uint64_t i = hash & mask_;; i = (i + 1) & mask_) {
            Bucket& b = buckets_[i];
            if (b.hash == hash) return &b;
            if (b.hash == kUnfiled) return nullptr;
        }
    }

    Bucket& find_or_add(uint64_t hash) {
        if ((used_ + 1) * 2 > buckets_.size()) rebuild();
        for (uint64_t i = hash & mask_;; i = (i + 1) & mask_) {
            Bucket& b = buckets_[i];
            if (b.hash == hash) return b;
            if (b.hash == kUnfiled) {
                b.hash = hash;
                ++used_;
                return b;
            }
        }
    }

    // A table with room for twice the hashes that still have positions; the others go.
    void rebuild() {
        size_t live = 0;
        for (const Bucket& b : buckets_) live += b.first != kNone;
        size_t size = 16;
        while (size < (live + 1) * 4) size <<= 1;
        std::vector<Bucket> old;
        old.swap(buckets_);
        buckets_.assign(size, Bucket{});
        mask_ = size - 1;
        used_ = 0;
        for (const Bucket& b : old) {
            if (b.first == kNone) continue;
            uint64_t i = b.hash & mask_;
            while (buckets_[i].hash != kUnfiled) i = (i + 1) & mask_;
            buckets_[i] = b;
            ++used_;
        }
    }

    uint32_t new_list() {
        if (!free_.empty()) {
            uint32_t id = free_.back();
            free_.pop_back();
            return id;
        }
        lists_.emplace_back();
        return static_cast<uint32_t>(lists_.size());
    }

    std::vector<Bucket> buckets_;
    uint64_t mask_ = 0;
    size_t used_ = 0;  // slots holding a hash
    std::vector<std::vector<uint32_t>> lists_;
    std::vector<uint32_t> free_;  // ids of emptied lists
};

// Only elements of the hash tags searched for so far are filed (a tag is a datatype, with
// decimals under integers: values of different tags are never equal), so the values of
// a dictionary (counts changed on every update) cost nothing while only its keys are
// looked up.
struct BlockIndex {
    PositionTable positions;
    std::vector<uint64_t> hashes;   // the hash each element was filed under, kUnfiled if none
    std::vector<uint32_t> pending;  // overwritten positions, hashed again at next search
    uint64_t key_epoch = 0;
    uint64_t filed_tags = 0;  // one bit per hash tag whose elements are filed
};

// The hash an element is filed under: never kUnfiled.
uint64_t index_hash(const Value& v) {
    uint64_t h = value_hash(v);
    return h == kUnfiled ? 1 : h;
}

uint64_t tag_bit(const Value& v) {
    TypeCode tag = v.type == TypeCode::Decimal ? TypeCode::Integer : v.type;
    return uint64_t{1} << static_cast<unsigned>(tag);
}

// The indexed series are held from collected memory the collector scans, so a block is not
// reused for another series while its index stands; kMaxIndexes bounds what that keeps.
Series** g_indexed = nullptr;
BlockIndex* g_indexes[kMaxIndexes] = {};
int g_next_victim = 0;
// Moves whenever a text or binary held as a key changes: every index made before is stale.
uint64_t g_key_epoch = 1;

struct Recent {
    const Series* series = nullptr;
    int searches = 0;
};
Recent g_recent[4];
int g_recent_next = 0;
// The indexes are a cache: a process started from the image starts with none.
IMAGE_STATIC_FRESH(g_indexed);
IMAGE_STATIC_FRESH(g_indexes);
IMAGE_STATIC_FRESH(g_next_victim);
IMAGE_STATIC_FRESH(g_key_epoch);
IMAGE_STATIC_FRESH(g_recent);
IMAGE_STATIC_FRESH(g_recent_next);

bool is_indexable_value(const Value& v) {
    switch (v.type) {
        case TypeCode::Integer:
        case TypeCode::Decimal:
        case TypeCode::Char:
        case TypeCode::Logic:
        case TypeCode::Money:
        case TypeCode::Word:
        case TypeCode::SetWord:
        case TypeCode::GetWord:
        case TypeCode::LitWord:
        case TypeCode::Refinement:
        case TypeCode::String:
        case TypeCode::Binary:
        case TypeCode::File:
        case TypeCode::Url:
        case TypeCode::Email:
        case TypeCode::Issue:
        case TypeCode::Tag:
        case TypeCode::Tuple:
        case TypeCode::Pair:
        case TypeCode::Time:
        case TypeCode::Date:
            return true;
        default:
            return false;  // datatypes match by kind, blocks change underneath
    }
}

// The slot found last: a loop mostly searches one block. Any slot number is a valid
// first guess, so a new process may start from 0.
int g_last_slot = 0;
IMAGE_STATIC_FRESH(g_last_slot);

int slot_of(const Series* s) {
    if (!g_indexed) return -1;
    if (g_indexed[g_last_slot] == s) return g_last_slot;
    for (int k = 0; k < kMaxIndexes; ++k) {
        if (g_indexed[k] == s) {
            g_last_slot = k;
            return k;
        }
    }
    return -1;
}

void drop(int k) {
    if (g_indexed[k]) g_indexed[k]->watched = false;
    g_indexed[k] = nullptr;
    delete g_indexes[k];
    g_indexes[k] = nullptr;
}

void file_position(BlockIndex& index, Series* s, uint32_t p) {
    const Value& cell = s->data.cells[p];
    if (!(index.filed_tags & tag_bit(cell))) {
        index.hashes[p] = kUnfiled;
        return;
    }
    if (has_series(cell) && series_of(cell)->kind != SeriesKind::Cells)
        series_of(cell)->watched = true;  // a key whose contents can change elsewhere
    uint64_t h = index_hash(cell);
    index.hashes[p] = h;
    index.positions.add(h, p);
}

void unfile_position(BlockIndex& index, uint32_t p) {
    if (index.hashes[p] != kUnfiled) index.positions.remove(index.hashes[p], p);
}

// Brings the index level with the block: overwritten elements filed again, appended ones
// filed for the first time.
void catch_up(BlockIndex& index, Series* s) {
    if (index.pending.empty() && index.hashes.size() == static_cast<uint64_t>(s->length)) return;
    for (uint32_t p : index.pending) {
        if (p >= index.hashes.size()) continue;
        unfile_position(index, p);
        file_position(index, s, p);
    }
    index.pending.clear();
    int64_t old = static_cast<int64_t>(index.hashes.size());
    index.hashes.resize(s->length);
    for (int64_t p = old; p < s->length; ++p) file_position(index, s, static_cast<uint32_t>(p));
}

// Files the elements of one more hash tag, searched for the first time.
void file_tag(BlockIndex& index, Series* s, uint64_t tag) {
    index.filed_tags |= tag;
    for (int64_t p = 0; p < s->length; ++p)
        if (tag_bit(s->data.cells[p]) == tag) file_position(index, s, static_cast<uint32_t>(p));
}

int build(Series* s) {
    if (!g_indexed)
        g_indexed = static_cast<Series**>(
            gc_checked(GC_MALLOC_UNCOLLECTABLE(sizeof(Series*) * kMaxIndexes)));
    int k = g_next_victim;
    g_next_victim = (g_next_victim + 1) % kMaxIndexes;
    drop(k);
    g_indexed[k] = s;
    g_indexes[k] = new BlockIndex;
    g_indexes[k]->key_epoch = g_key_epoch;
    s->watched = true;
    catch_up(*g_indexes[k], s);
    return k;
}

// Counts a search of `s` and answers whether it has now been searched often enough.
bool searched_often(const Series* s) {
    for (Recent& r : g_recent)
        if (r.series == s) return ++r.searches >= kSearchesBeforeIndex;
    g_recent[g_recent_next] = {s, 1};
    g_recent_next = (g_recent_next + 1) % 4;
    return false;
}

}  // namespace

void note_watched_edit(Series* s, SeriesEdit edit, int64_t from, int64_t count) {
    if (s->kind != SeriesKind::Cells) {
        ++g_key_epoch;
        s->watched = false;  // every index that held it is stale from now on
        return;
    }
    int k = slot_of(s);
    if (k < 0) {
        s->watched = false;
        return;
    }
    BlockIndex& index = *g_indexes[k];
    if (edit == SeriesEdit::Append) return;  // filed at the next search
    if (edit == SeriesEdit::Overwrite && index.pending.size() + count <= kMaxPending) {
        int64_t filed = static_cast<int64_t>(index.hashes.size());
        for (int64_t p = std::max<int64_t>(from, 0); p < from + count && p < filed; ++p)
            index.pending.push_back(static_cast<uint32_t>(p));
        return;
    }
    drop(k);
}

bool indexed_find(Series* s, int64_t from, int64_t skip, const Value& value, bool case_sensitive,
                  int64_t* position) {
    if (!kFastPaths || s->kind != SeriesKind::Cells || s->length < kMinIndexedLength ||
        !is_indexable_value(value))
        return false;
    int k = slot_of(s);
    if (k >= 0 && g_indexes[k]->key_epoch != g_key_epoch) {
        drop(k);
        k = -1;
    }
    if (k < 0) {
        if (!searched_often(s)) return false;
        k = build(s);
    }
    BlockIndex& index = *g_indexes[k];
    catch_up(index, s);
    if (!(index.filed_tags & tag_bit(value))) file_tag(index, s, tag_bit(value));
    *position = -1;
    const Value* cells = s->data.cells;
    index.positions.search(index_hash(value), static_cast<uint32_t>(from), [&](uint32_t p) {
        if ((p - from) % skip != 0 || !search_equal_inline(cells[p], value, case_sensitive))
            return false;
        *position = p;
        return true;
    });
    return true;
}
