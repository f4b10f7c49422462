#include "stdnand.h"

TWAlgorithm* AlgoCreate() { return nullptr; }
