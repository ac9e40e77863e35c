// Loads or saves one settings file and prints the process's peak resident
// memory in KiB, so that a test can hold the settings reader to a memory
// bound measured from outside the test's own process.
//
//   ini_memory_probe load|save|none PATH

#include "seal_settings.h"
#include "settings_file.h"
#include "settings_host.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long PeakResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ini_memory_probe load|save|none PATH\n");
        return 2;
    }
    using namespace sealora;
    const QString path = QString::fromLocal8Bit(argv[2]);
    NoWindowHost host;
    SealSettings seal = DefaultSeal();
    ProgramOptions options = DefaultOptions();
    try {
        if (std::strcmp(argv[1], "load") == 0) {
            LoadSettings(path, seal, options, host);
        } else if (std::strcmp(argv[1], "save") == 0) {
            // A seal unlike the defaults, so that the save writes keys.
            seal.FrameLeft += 3;
            seal.cell(1, 1) = QStringLiteral("印");
            SaveSettings(path, seal, seal, options, host);
        } else if (std::strcmp(argv[1], "none") != 0) {
            std::fprintf(stderr, "unknown mode %s\n", argv[1]);
            return 2;
        }
    } catch (const SettingsError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%ld\n", PeakResidentKib());
    return 0;
}
