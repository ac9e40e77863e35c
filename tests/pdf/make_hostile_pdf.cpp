// make_hostile_pdf KIND PATH: one of the hostile PDFs of hostile_pdfs.h, for
// the tests that drive the real program.

#include "hostile_pdfs.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    using namespace sealora::test;
    if (argc == 3)
        for (HostilePdf kind : AllHostilePdfs)
            if (std::strcmp(argv[1], HostileName(kind)) == 0)
                return WriteHostilePdf(kind, QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    std::fprintf(stderr, "usage: make_hostile_pdf KIND PATH\n");
    return 2;
}
