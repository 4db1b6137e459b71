// Ordering series: sort and unique.
// sort is a stable merge sort: elements (or records) that differ end up in the order the
// comparison gives them, equal ones keep their order. It sorts a snapshot and writes the
// result back only when done, so a comparator that fails, or that changes the series
// while it runs, can never lose or duplicate elements.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/alloc.h"
#include "core/call.h"
#include "core/eval.h"
#include "core/series.h"
#include "core/symbols.h"
#include "natives/series/matching.h"
#include "natives/series/series_natives.h"
#include "natives/series/series_util.h"
#include "scalar/compare.h"

namespace {

// ---- a merge sort that stays in bounds whatever the comparator answers ----------------

constexpr int64_t kInsertionRun = 16;

// Sorts a[0..n) so that no element is followed by one it is `after`. `tmp` has room for n.
// Every loop is bounded by the array, so a comparator that contradicts itself (or answers
// at random) only scrambles the order, never the memory.
template <typename T, typename After>
void merge_sort(T* a, T* tmp, int64_t n, After after) {
    for (int64_t lo = 0; lo < n; lo += kInsertionRun) {
        int64_t hi = std::min(n, lo + kInsertionRun);
        for (int64_t i = lo + 1; i < hi; ++i) {
            T x = a[i];
            int64_t j = i;
            while (j > lo && after(a[j - 1], x)) {
                a[j] = a[j - 1];
                --j;
            }
            a[j] = x;
        }
    }
    T* from = a;
    T* to = tmp;
    for (int64_t width = kInsertionRun; width < n; width *= 2) {
        for (int64_t lo = 0; lo < n; lo += 2 * width) {
            int64_t mid = std::min(n, lo + width);
            int64_t hi = std::min(n, lo + 2 * width);
            int64_t i = lo, j = mid, k = lo;
            // Runs already in order (common in nearly sorted input) are copied whole.
            if (mid < hi && !after(from[mid - 1], from[mid])) {
                std::copy(from + lo, from + hi, to + lo);
                continue;
            }
            while (i < mid && j < hi) to[k++] = after(from[i], from[j]) ? from[j++] : from[i++];
            while (i < mid) to[k++] = from[i++];
            while (j < hi) to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != a) std::copy(from, from + n, a);
}

// ---- the sort ordering ------------------------------------------------------------------

struct SortOptions {
    bool case_sensitive = false;
    bool all = false;
    bool reverse = false;
    bool fold_chars = false;  // sorting the characters of a text
    int64_t size = 1;         // record length
    int64_t field = 0;        // 0-based field of a record that decides
    FunctionRecord* comparator = nullptr;
};

inline bool is_sort_text(TypeCode t) {
    return is_text_type(t) || t == TypeCode::Binary;
}

inline int sign_of(int64_t x) {
    return (x > 0) - (x < 0);
}

int compare_texts(const Value& a, const Value& b, bool fold) {
    int64_t na = length_from_index(a);
    int64_t nb = length_from_index(b);
    const uint8_t* x = bytes_at_index(a);
    const uint8_t* y = bytes_at_index(b);
    int64_t n = std::min(na, nb);
    if (!fold) {
        int c = n > 0 ? std::memcmp(x, y, n) : 0;
        if (c != 0) return c < 0 ? -1 : 1;
    } else {
        for (int64_t i = 0; i < n; ++i) {
            auto cx = static_cast<uint8_t>(fold_char(static_cast<char>(x[i])));
            auto cy = static_cast<uint8_t>(fold_char(static_cast<char>(y[i])));
            if (cx != cy) return cx < cy ? -1 : 1;
        }
    }
    return sign_of(na - nb);
}

// Calls the comparator with two values and reads its answer as an order.
class Comparator {
  public:
    explicit Comparator(FunctionRecord* f)
        : f_(f), args_(std::max<int>(f ? f->cell_count : 0, 2)) {}

    int operator()(const Value& a, const Value& b) {
        for (Value& cell : args_) make_none(cell);
        args_[0] = a;
        args_[1] = b;
        Value answer;
        make_none(answer);
        invoke_function(answer, f_, args_.data(), 2);
        switch (answer.type) {
            case TypeCode::Integer:
                return sign_of(answer.p.i);
            case TypeCode::Decimal:
                return (answer.p.d > 0) - (answer.p.d < 0);
            case TypeCode::Logic:
                return answer.p.i ? 1 : -1;
            default:
                return 0;
        }
    }

  private:
    FunctionRecord* f_;
    GcVector<Value> args_;
};

int sort_compare(const Value& a, const Value& b, const SortOptions& o, Comparator* call) {
    if (call) return (*call)(a, b);
    if (a.type != b.type) {
        if (o.all) return a.type < b.type ? -1 : 1;
    } else if (is_sort_text(a.type)) {
        return compare_texts(a, b, !o.case_sensitive && a.type != TypeCode::Binary);
    } else if (a.type == TypeCode::Char && o.fold_chars && !o.case_sensitive) {
        auto x = static_cast<uint8_t>(fold_char(static_cast<char>(a.p.i)));
        auto y = static_cast<uint8_t>(fold_char(static_cast<char>(b.p.i)));
        return (x > y) - (x < y);
    }
    return compare_values(a, b);
}

// ---- sorting a run of cells ---------------------------------------------------------------

bool all_integers(const GcVector<Value>& cells) {
    for (const Value& v : cells)
        if (v.type != TypeCode::Integer) return false;
    return true;
}

// Integers whose cells carry nothing else (no line-break mark) cannot be told apart when
// equal, so their numbers alone are sorted.
bool plain_integers(const GcVector<Value>& cells) {
    for (const Value& v : cells)
        if (v.type != TypeCode::Integer || v.flags != 0) return false;
    return true;
}

void sort_plain_integers(GcVector<Value>& cells, bool reverse) {
    std::vector<int64_t> numbers(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) numbers[i] = cells[i].p.i;
    if (reverse)
        std::sort(numbers.begin(), numbers.end(), std::greater<int64_t>());
    else
        std::sort(numbers.begin(), numbers.end());
    for (size_t i = 0; i < cells.size(); ++i) make_integer(cells[i], numbers[i]);
}

// Sorts `cells` (records of o.size cells each; a shorter tail stays where it is).
void sort_cells(GcVector<Value>& cells, const SortOptions& o) {
    int64_t n = static_cast<int64_t>(cells.size());
    Comparator call(o.comparator);
    Comparator* by_function = o.comparator ? &call : nullptr;
    int dir = o.reverse ? -1 : 1;

    if (o.size == 1) {
        if (!by_function && plain_integers(cells)) {
            sort_plain_integers(cells, o.reverse);
            return;
        }
        if (!by_function && all_integers(cells)) {
            // The common case, with a comparison that is a true order.
            if (o.reverse)
                std::stable_sort(cells.begin(), cells.end(),
                                 [](const Value& x, const Value& y) { return x.p.i > y.p.i; });
            else
                std::stable_sort(cells.begin(), cells.end(),
                                 [](const Value& x, const Value& y) { return x.p.i < y.p.i; });
            return;
        }
        GcVector<Value> tmp(cells.size());
        merge_sort(cells.data(), tmp.data(), n, [&](const Value& x, const Value& y) {
            return sort_compare(x, y, o, by_function) * dir > 0;
        });
        return;
    }

    // Records: sort their numbers by their deciding cells, then lay them out again.
    int64_t records = n / o.size;
    std::vector<int64_t> order(records), tmp(records);
    for (int64_t r = 0; r < records; ++r) order[r] = r;
    const Value* base = cells.data();
    int64_t size = o.size, field = o.field;
    merge_sort(order.data(), tmp.data(), records, [&](int64_t x, int64_t y) {
        return sort_compare(base[x * size + field], base[y * size + field], o, by_function) * dir >
               0;
    });
    GcVector<Value> sorted(cells.size());
    for (int64_t r = 0; r < records; ++r)
        std::copy(base + order[r] * size, base + (order[r] + 1) * size, sorted.begin() + r * size);
    std::copy(base + records * size, base + n, sorted.begin() + records * size);
    cells.swap(sorted);
}

SortOptions read_sort_options(const Value* args) {
    SortOptions o;
    o.case_sensitive = refinement_given(args, "case");
    o.all = refinement_given(args, "all");
    o.reverse = refinement_given(args, "reverse");
    if (refinement_given(args, "skip")) {
        int64_t size = 1;
        if (whole_number(refinement_arg(args, "skip"), &size) && size > 1) o.size = size;
    }
    if (refinement_given(args, "compare")) {
        const Value& c = refinement_arg(args, "compare");
        int64_t field = 0;
        if (c.type == TypeCode::Function || c.type == TypeCode::Native) {
            o.comparator = c.p.ptr.function;
        } else if (o.size > 1 && whole_number(c, &field) && field >= 1 && field <= o.size) {
            o.field = field - 1;
        }
    }
    return o;
}

}  // namespace

void native_sort(Value& result, Value* args, int) {
    const Value& series = args[0];
    result = series;
    bool cells = is_block_or_paren(series);
    if (!cells && !is_text(series) && series.type != TypeCode::Binary) return;
    SortOptions o = read_sort_options(args);
    o.fold_chars = is_text(series);
    int64_t start = std::min<int64_t>(position_of(series), series_of(series)->length);
    int64_t n = series_of(series)->length - start;
    if (refinement_given(args, "part")) n = part_count(series, refinement_arg(args, "part"));
    if (n < 2) return;

    Series* s = series_of(series);
    GcVector<Value> snapshot(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        if (cells)
            snapshot[i] = s->data.cells[start + i];
        else if (series.type == TypeCode::Binary)
            make_integer(snapshot[i], s->data.bytes[start + i]);
        else
            make_char(snapshot[i], s->data.bytes[start + i]);
    }
    sort_cells(snapshot, o);

    // A comparator may have shortened the series; only what is still there is written.
    int64_t room = std::min<int64_t>(n, s->length - start);
    note_edit(s, SeriesEdit::Reshape);
    for (int64_t i = 0; i < room; ++i) {
        if (cells)
            s->data.cells[start + i] = snapshot[i];
        else
            s->data.bytes[start + i] = static_cast<uint8_t>(snapshot[i].p.i);
    }
}

void native_unique(Value& result, Value* args, int) {
    const Value& set = args[0];
    int64_t size = 1;
    if (refinement_given(args, "skip") &&
        !(whole_number(refinement_arg(args, "skip"), &size) && size > 1))
        size = 1;
    if (is_block_or_paren(set)) {
        int64_t n = length_from_index(set);
        const Value* cells = cells_at_index(set);
        CellSet seen(SetMatch::Lax, static_cast<size_t>(n / size + 1));
        make_block_of(result, set.type, n);
        Series* out = series_of(result);
        // Records are kept or dropped whole, by their first cell; a short tail is a record.
        for (int64_t r = 0; r < n; r += size) {
            if (!seen.insert_new(cells[r])) continue;
            for (int64_t k = r; k < r + size && k < n; ++k) append_cell(out, cells[k]);
        }
        return;
    }
    if (is_text(set) || set.type == TypeCode::Binary) {
        // Characters compare as chars do: letter case counts.
        bool seen[256] = {};
        std::string_view text = text_from_index(set);
        Series* out = new_series(series_of(set)->kind, static_cast<int64_t>(text.size()));
        for (char c : text) {
            auto b = static_cast<uint8_t>(c);
            if (seen[b]) continue;
            seen[b] = true;
            append_byte(out, b);
        }
        make_series_value(result, set.type, out);
        return;
    }
    result = set;
}
