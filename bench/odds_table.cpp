// Prints the exact odds of a machine table: for the default table, or for the
// MACHINE.DAT named on the command line. The report is the program's own
// (`zentar-slots --odds`); this keeps it beside the other measurements.
//
//     bench_odds_table [MACHINE.DAT]

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "game/machine_table.hpp"
#include "game/odds_report.hpp"

using namespace zentar;

int main(int argc, char** argv) {
    game::MachineTable table = game::defaultMachineTable();
    std::string source = "the default table";
    if (argc > 1) {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        table = game::parseMachineText(bytes);
        source = argv[1];
    }
    const std::string report = game::formatOddsReport(game::computeOdds(table), table, source);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return 0;
}
