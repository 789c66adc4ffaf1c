// content-check: loads every file of a content pack through the game's loaders and names each
// problem by file and entry.   content-check [PACK-DIR]
#include "ContentCheck.h"

#include <iostream>

int main(int argc, char** argv) {
    return contentcheck::Main(argc, argv, std::cout, std::cerr);
}
