// Build step: writes the prescanned forms of the boot texts this build embeds, as a C++
// table (text/prescanned.h) that the executable links.
//
//   prescan_tool OUTPUT.cpp
//
// Each text is scanned in a child process of its own whose symbol table holds nothing
// yet, so the names the scan interns, in the order it interns them, are exactly the
// symbols the table holds afterwards. Each form is read back and compared with the scan
// before it is kept. A text whose scan the form cannot carry is left out (the program
// scans it at start, and the unit test PrescannedTest fails); a form that does not read
// back as its scan, or a child that fails in any other way, fails the build.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/symbols.h"
#include "host/boot_texts.h"
#include "text/prescanned.h"
#include "text/scanner.h"

namespace {

constexpr int kLeftOut = 3;
constexpr int kMismatch = 4;  // like every exit but 0 and kLeftOut, fails the build

// In the child: scans the text and writes its form to `fd`.
int write_form(const BootText& text, int fd) {
    gc_start();
    uint32_t first = symbol_end();
    Value block;
    scan_text(block, std::string_view(text.text, text.length));
    std::vector<uint32_t> symbols;
    for (uint32_t id = first; id < symbol_end(); ++id) symbols.push_back(id);
    std::string form;
    if (first != 1 || !write_prescanned(form, block, symbols.data(), symbols.size()))
        return kLeftOut;
    Value back;
    if (!read_prescanned(back, reinterpret_cast<const uint8_t*>(form.data()), form.size()) ||
        !same_scanned(block, back))
        return kMismatch;
    for (size_t done = 0; done < form.size();) {
        ssize_t n = write(fd, form.data() + done, form.size() - done);
        if (n <= 0) return kLeftOut;
        done += static_cast<size_t>(n);
    }
    return 0;
}

enum class Outcome { Made, LeftOut, Failed };

// The form of one text, from a child process.
Outcome form_of(const BootText& text, std::string& form) {
    int fds[2];
    if (pipe(fds) != 0) return Outcome::Failed;
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        _exit(write_form(text, fds[1]));
    }
    close(fds[1]);
    char buffer[65536];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) form.append(buffer, n);
    close(fds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return Outcome::Failed;
    if (WEXITSTATUS(status) == kLeftOut) return Outcome::LeftOut;
    return WEXITSTATUS(status) == 0 ? Outcome::Made : Outcome::Failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: prescan_tool OUTPUT.cpp\n");
        return 2;
    }
    std::string out =
        "// Generated at build time by prescan_tool from the embedded boot texts. Do not "
        "edit.\n#include \"text/prescanned.h\"\n\n";
    std::string rows;
    int forms = 0;
    for (const BootText* text = kBootTexts; text->name; ++text) {
        std::string form;
        Outcome outcome = form_of(*text, form);
        if (outcome == Outcome::Failed) {
            std::fprintf(stderr, "prescan_tool: no form of %s could be made and checked\n",
                         text->name);
            return 1;
        }
        if (outcome == Outcome::LeftOut) {
            std::fprintf(stderr, "prescan_tool: %s is left to be scanned at start\n", text->name);
            continue;
        }
        std::string id = "form_" + std::to_string(forms++);
        out += "static const uint8_t " + id + "[] = {";
        for (size_t i = 0; i < form.size(); ++i) {
            if (i % 20 == 0) out += "\n";
            out += std::to_string(static_cast<uint8_t>(form[i])) + ",";
        }
        out += "};\n";
        rows += std::string("    {\"") + text->name + "\", \"" + text->hash + "\", " + id +
                ", sizeof " + id + "},\n";
    }
    out +=
        "\nextern const PrescannedText kPrescannedTexts[];\nconst PrescannedText "
        "kPrescannedTexts[] = {\n" +
        rows + "    {nullptr, nullptr, nullptr, 0},\n};\n";
    FILE* f = std::fopen(argv[1], "w");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "prescan_tool: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
