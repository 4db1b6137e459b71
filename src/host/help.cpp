// help: what a word means, printed to standard output. This is the plain answer the
// native gives; the boot library may put a richer help in front of it.
#include <cstdio>
#include <string>

#include "core/call.h"
#include "core/context.h"
#include "core/symbols.h"
#include "host/host_natives.h"
#include "text/mold.h"

namespace {

void print_summary() {
    std::fputs(
        "TAVOK 2 clone -- help\n"
        "  help word        show information about a word\n"
        "  help             this message\n"
        "  Type  help print  to try it.\n",
        stdout);
}

// The call form of a native: its name, the positional arguments, then each refinement
// with the arguments it takes.
void print_native_usage(const char* name, const FunctionRecord* f) {
    std::printf("USAGE:\n\t%s", name);
    for (int i = 0; i < f->arg_count; ++i) std::printf(" %s", symbol_name(f->arg_names[i]));
    int next_arg = 0;
    for (int r = 0; r < f->refinement_count; ++r) {
        std::printf(" /%s", symbol_name(f->refinement_names[r]));
        for (int k = 0; k < f->refinement_arg_counts[r]; ++k)
            std::printf(" %s", symbol_name(f->refinement_arg_names[next_arg++]));
    }
    std::printf("\nDESCRIPTION:\n\t%s is a native value.\n", name);
}

void print_text_line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace

void native_help(Value& result, Value* args, int count) {
    make_none(result);
    if (count < 1 || args[0].type == TypeCode::None || args[0].type == TypeCode::Unset) {
        print_summary();
        return;
    }
    const Value& arg = args[0];
    bool is_word = arg.type == TypeCode::Word || arg.type == TypeCode::SetWord ||
                   arg.type == TypeCode::GetWord || arg.type == TypeCode::LitWord;
    if (!is_word) {
        print_text_line(mold_to_text(arg, MoldMode::Mold));
        return;
    }

    const char* name = word_name(arg);
    // The word is looked up where the caller stands, not where it was bound.
    const Value* found = resolve_current(fold_of(arg));
    if (!found || found->type == TypeCode::Unset) {
        std::printf("%s: undefined\n", name);
        return;
    }
    const Value& v = *found;
    if ((v.type == TypeCode::Native || v.type == TypeCode::Op) && v.p.ptr.function) {
        print_native_usage(name, v.p.ptr.function);
        return;
    }
    if (v.type == TypeCode::Function) {
        std::printf("%s is a function value.\n", name);
        return;
    }
    // A datatype! is described by the datatype it stands for.
    TypeCode shown = v.type == TypeCode::Datatype ? datatype_code(v) : v.type;
    std::string molded = mold_to_text(v, MoldMode::Mold);
    std::printf("%s is a %s value: ", name, type_name(shown));
    print_text_line(molded);
}
