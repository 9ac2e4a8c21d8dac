// Ends through the fatal-error routine compiled as in the fuzz build.
#include "base/fatal_error.h"

int main() {
    liba::fatal_error(u"where", u"what");
}
