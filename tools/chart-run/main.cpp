// chart-run: plays a chart headless with scripted touches and prints every callback as JSON.
#include "ChartRun.h"

#include <iostream>

int main(int argc, char** argv) {
    return chartrun::Main(argc, argv, std::cout, std::cerr);
}
