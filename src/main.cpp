// The program's entry: everything happens in the application's run function.
#include "app/run.hpp"

int main() {
    orvanta::run();
    return 0;
}
