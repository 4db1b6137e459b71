// Script code entered from a foreign library's callback: whatever the code does (finish,
// fail, throw, break, return, quit), the interpreter state afterwards is the state before.
// And the handle registry that stands between foreign libraries and collected values.
#include "core/callback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/context.h"
#include "core/handles.h"
#include "core/series.h"
#include "host/boot.h"
#include "text/mold.h"
#include "text/scanner.h"

namespace {

// Runs gc_start and then boot_interpreter only on the first call, because a static local's
// initializer runs once. Every test calls it, so tests can run in any order or alone.
void boot_once() {
    static const bool booted = (gc_start(), boot_interpreter(), true);
    (void)booted;
}

// Turns source text into a block value through scan_text. It is used both for code to run and for
// plain data.
Value scan(const std::string& code) {
    Value block;
    scan_text(block, code);
    return block;
}

// Two cells count as the same only if every byte of the Value matches, which is stricter than
// values_equal. The state test needs this because a restored slot must hold exactly the same cell.
bool same_cell(const Value& a, const Value& b) {
    return std::memcmp(&a, &b, sizeof(Value)) == 0;
}

// Puts every global into a state no fresh entry has, as inside a running native would.
void set_busy_state(Context* ctx, FunctionRecord* native, const Value& buffer) {
    // Each global gets a value that a fresh entry would not have, so any global the scope fails to
    // restore shows up as a mismatch.
    g_current = ctx;
    g_trap_depth = 3;
    g_catch_depth = 2;
    g_stop = Stop::None;
    make_integer(g_return_slot, 99);
    g_error = ErrorState{};
    g_error.id = "earlier";
    g_error.arg1 = "one";
    g_error.has_arg1 = true;
    g_current_native = native;
    g_pending_count = 1;
    g_pending[0] = intern("only");
    // The last evaluation points into buffer at position 1, and the collect buffer is that same
    // block. The test later checks that the block still has its three words.
    g_last_eval.series = series_of(buffer);
    g_last_eval.position = 1;
    g_collect_buffer = buffer;
    g_collecting = true;
}

// Compares the two snapshots field by field. return_slot and collect_buffer are compared as raw
// bytes, and the pending array is compared whole with memcmp, including slots past pending_count.
void expect_same_state(const InterpreterState& a, const InterpreterState& b) {
    EXPECT_EQ(a.current, b.current);
    EXPECT_EQ(a.trap_depth, b.trap_depth);
    EXPECT_EQ(a.catch_depth, b.catch_depth);
    EXPECT_EQ(a.stop, b.stop);
    EXPECT_TRUE(same_cell(a.return_slot, b.return_slot));
    EXPECT_EQ(a.error.id, b.error.id);
    EXPECT_EQ(a.error.arg1, b.error.arg1);
    EXPECT_EQ(a.error.record, b.error.record);
    EXPECT_EQ(a.current_native, b.current_native);
    EXPECT_EQ(a.pending_count, b.pending_count);
    EXPECT_EQ(0, std::memcmp(a.pending, b.pending, sizeof a.pending));
    EXPECT_EQ(a.last_eval.series, b.last_eval.series);
    EXPECT_EQ(a.last_eval.position, b.last_eval.position);
    EXPECT_TRUE(same_cell(a.collect_buffer, b.collect_buffer));
    EXPECT_EQ(a.collecting, b.collecting);
}

// ok decides which field is checked: the molded result when the code succeeds, and the error id
// when it does not.
struct Case {
    const char* code;
    bool ok;
    const char* result;  // molded, when ok
    const char* error;   // error id, when not
};

// "return 7 8" ends with 7, so the 8 after it is never used. The last case recurses 51 calls deep
// before dividing by zero, so the state must come back even from deep inside nested calls.
const Case kCases[] = {
    {"1 + 2", true, "3", ""},
    {"x: 10 x * 2", true, "20", ""},
    {"1 / 0", false, "", "divide-by-zero"},
    {"no-such-word", false, "", "not-defined"},
    {"throw 5", false, "", "no-catch"},  // the outer catch is not reachable from here
    {"catch [throw 4]", true, "4", ""},
    {"error? try [1 / 0]", true, "true", ""},
    {"break 1", true, "none", ""},
    {"return 7 8", true, "7", ""},
    {"exit 8", true, "none", ""},
    {"keep 1 2", true, "2", ""},  // the outer collect's buffer is out of reach
    {"f: func [n] [either n = 0 [1 / 0] [f n - 1]] f 50", false, "", "divide-by-zero"},
};

TEST(CallbackScope, LeavesTheInterpreterStateAsItFoundIt) {
    boot_once();
    Context* ctx = new_context(g_global, 4);
    Value buffer = scan("a b c");
    FunctionRecord* native = global_slot("print")->p.ptr.function;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        // The busy state is set again for every case, because a case that leaks changes would
        // otherwise hide the next one's.
        set_busy_state(ctx, native, buffer);
        InterpreterState before;
        save_interpreter_state(before);
        Value result;
        bool ok;
        {
            // The scope is created before g_current is changed, so that change happens inside the
            // scope and must also be undone when the scope ends.
            CallbackScope scope;
            g_current = g_global;  // callbacks run their code where the caller says
            ok = scope.do_block(result, scan(c.code));
            if (!ok) {
                // The error id is read while the scope is still alive, inside the block.
                EXPECT_STREQ(c.error, scope.error_id());
            }
        }
        EXPECT_EQ(c.ok, ok);
        if (ok && c.ok) {
            EXPECT_EQ(c.result, mold_to_text(result, MoldMode::Mold));
        }
        // The second snapshot is taken after the scope's block has closed, so the comparison
        // checks what the scope left behind when it ended.
        InterpreterState after;
        save_interpreter_state(after);
        expect_same_state(before, after);
        // The buffer was scanned from "a b c". A length of 3 shows that keep inside the callback
        // appended nothing to it.
        EXPECT_EQ(3, series_of(buffer)->length);  // the outer collect's buffer
    }
    // Sets back the globals that set_busy_state changed, so tests run later in the same process do
    // not start inside a pretend native.
    g_current = g_global;
    g_trap_depth = 0;
    g_catch_depth = 0;
    g_pending_count = 0;
    g_collecting = false;
    g_current_native = nullptr;
}

TEST(CallbackScope, CallsFunctionsWithPositionalArguments) {
    boot_once();
    // The refinement /twice is never given in this test, so the function always takes the a + b
    // branch.
    Value add = scan("func [a b /twice] [either twice [a + b * 2] [a + b]]");
    Value made;
    {
        CallbackScope scope;
        // The first scope only builds the function value. made keeps it after that scope has
        // closed.
        ASSERT_TRUE(scope.do_block(made, add));
    }
    Value one, two, result;
    make_integer(one, 1);
    make_integer(two, 2);
    CallbackScope scope;
    // Arguments fill the parameters in order: 1 goes to a and 2 goes to b, giving 3.
    ASSERT_TRUE(scope.call(result, made, {one, two}));
    EXPECT_EQ("3", mold_to_text(result, MoldMode::Mold));
    EXPECT_FALSE(scope.call(result, made, {one}));  // b is none
    EXPECT_STREQ("cannot-use", scope.error_id());
    // A native taken straight from its global slot is called the same way. Order matters: subtract
    // 2 1 gives 1.
    ASSERT_TRUE(scope.call(result, *global_slot("subtract"), {two, one}));
    EXPECT_EQ("1", mold_to_text(result, MoldMode::Mold));
}

TEST(CallbackScope, QuitIsKeptUntilTheForeignLibraryHasReturned) {
    boot_once();
    Value result;
    {
        CallbackScope scope;
        // A quit inside the callback makes do_block fail and is recorded instead of being raised
        // through the foreign library.
        EXPECT_FALSE(scope.do_block(result, scan("quit/return 3")));
        EXPECT_TRUE(quit_requested());
        EXPECT_FALSE(scope.do_block(result, scan("quit/return 4")));  // the first code stays
    }
    try {
        // Called after the scope has closed, this throws the recorded quit with its first code of
        // 3 and clears the request.
        raise_deferred_quit();
        FAIL() << "no quit raised";
    } catch (const QuitSignal& quit) {
        EXPECT_EQ(3, quit.code);
    }
    EXPECT_FALSE(quit_requested());
    raise_deferred_quit();  // nothing pending: returns
}

TEST(Handles, RegisterLookUpReleaseAndDetectStaleHandles) {
    boot_once();
    Value a = scan("[alpha]"), b = scan("[beta]");
    // Handles are positive and different for different registrations.
    int ha = handle_register(a);
    int hb = handle_register(b);
    EXPECT_GT(ha, 0);
    EXPECT_NE(ha, hb);
    ASSERT_NE(nullptr, handle_lookup(ha));
    EXPECT_TRUE(same_cell(a, *handle_lookup(ha)));
    // The first release succeeds, and a second release of the same handle reports false.
    EXPECT_TRUE(handle_release(ha));
    EXPECT_EQ(nullptr, handle_lookup(ha));
    EXPECT_FALSE(handle_release(ha));
    // The freed slot is reused under another generation: the old handle stays dead.
    int hc = handle_register(a);
    EXPECT_NE(ha, hc);
    EXPECT_EQ(nullptr, handle_lookup(ha));
    EXPECT_TRUE(same_cell(a, *handle_lookup(hc)));
    // Zero, a negative number, a handle far past those issued, and hc with bit 25 flipped must all
    // miss.
    for (int unknown : {0, -1, hc + 1000, hc ^ (1 << 25)})
        EXPECT_EQ(nullptr, handle_lookup(unknown));
    EXPECT_TRUE(handle_release(hb));
    EXPECT_TRUE(handle_release(hc));
}

// Values reachable only through the registry survive collections.
__attribute__((noinline)) void register_unreachable(int* handles, int n) {
    for (int i = 0; i < n; ++i) {
        Value block = scan("kept \"" + std::to_string(i) + "\"");
        handles[i] = handle_register(block);
    }
}

TEST(Handles, KeepTheirValuesAliveAcrossCollections) {
    boot_once();
    constexpr int kCount = 200;
    int handles[kCount];
    register_unreachable(handles, kCount);
    for (int round = 0; round < 3; ++round) {
        // Each round collects, then allocates a large text so that any freed block memory is
        // likely to be overwritten.
        GC_gcollect();
        scan(std::string(100000, ' ') + "[garbage]");  // reuse freed memory
    }
    for (int i = 0; i < kCount; ++i) {
        Value* v = handle_lookup(handles[i]);
        ASSERT_NE(nullptr, v);
        // Each survivor must still be the block of "kept" followed by its own string, as in i = 5
        // giving "5".
        ASSERT_EQ(2, length_from_index(*v));
        EXPECT_EQ("\"" + std::to_string(i) + "\"",
                  mold_to_text(cells_at_index(*v)[1], MoldMode::Mold));
        handle_release(handles[i]);
    }
}

}  // namespace
