#pragma once
// One ground tile listed in a map's black-tile file: drawn from the shared
// black picture instead of its own.

#include <string>

struct BlackInfo {
    int key = 0; // column * 1000 + row
    int column = 0;
    int row = 0;
    std::string name;
};
