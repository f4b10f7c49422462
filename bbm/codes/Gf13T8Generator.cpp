#include "codes/Gf13T8Generator.h"

#include "codes/BchEncoder.h"

const BchGenerator& Gf13T8Generator() {
    static const BchGenerator g = BchGenerator::FromDigits(kGf13T8GeneratorDigits);
    return g;
}
