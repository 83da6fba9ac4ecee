// The table of linear congruential generators and their next values.
#include "ssclib/random_numbers.h"

namespace {

// The constants of one step: next = (multiplier * state + increment) % modulus.
struct GeneratorRow {
    uint32_t multiplier;
    uint32_t increment;
    uint32_t modulus;
};

constexpr GeneratorRow generatorRows[RandomClass::TableSize] = {
    {171, 11213, 53125},     {419, 6173, 29282},      {141, 28411, 134456},
    {625, 6571, 31104},      {205, 29573, 139968},    {421, 17117, 81000},
    {1255, 6173, 29282},     {281, 28411, 134456},    {1093, 18257, 86436},
    {421, 54773, 259200},    {1021, 24631, 116640},   {1021, 25673, 121500},
    {1277, 24749, 117128},   {741, 66037, 312500},    {2041, 25673, 121500},
    {2311, 25367, 120050},   {1807, 45289, 214326},   {1597, 51749, 244944},
    {1861, 49297, 233280},   {2661, 36979, 175000},   {4081, 25673, 121500},
    {3661, 30809, 145800},   {3877, 29573, 139968},   {3613, 45289, 214326},
    {1366, 150889, 714025},  {8121, 28411, 134456},   {4561, 51349, 243000},
    {7141, 54773, 259200},   {9301, 49297, 233280},   {4096, 150889, 714025},
    {2416, 374441, 1771875}, {17221, 107839, 510300}, {36261, 66037, 312500},
    {84589, 45989, 217728},
};

// A fixed default makes each run draw the same sequence. Seed 12 picks the row {1277, 24749,
// 117128}, whose first value is 1277 * 12 + 24749 = 40073.
constexpr uint32_t defaultSeed = 12;

} // namespace

RandomClass::RandomClass() : RandomClass(defaultSeed) {}

RandomClass::RandomClass(uint32_t seed) {
    // The table must be filled before InitVals takes a generator from it.
    InitRandArray();
    InitVals(seed);
}

void RandomClass::InitRandArray() {
    for (int i = 0; i < TableSize; ++i)
        table_[i].Set(generatorRows[i].multiplier, generatorRows[i].increment,
                      generatorRows[i].modulus);
}

// The seed serves twice, as the starting state and, modulo the table size, as the choice of row,
// so seeds that differ by a multiple of the size share a generator.
void RandomClass::InitVals(uint32_t seed) {
    state_ = seed;
    generator_ = table_[seed % TableSize];
}

uint32_t RandomClass::NewVal() {
    // Product and sum wrap around in 32 bits before the remainder is taken.
    const uint32_t next = generator_.Multiplier() * state_ + generator_.Increment();
    // A zero modulus would divide by zero, so the wrapped sum is then kept whole.
    const uint32_t modulus = generator_.Modulus();
    state_ = modulus != 0 ? next % modulus : next;
    return state_;
}

RandRangeIntClass::RandRangeIntClass() : RandomClass(defaultSeed) {
    Range(0, 100);
}

RandRangeIntClass::RandRangeIntClass(uint32_t seed) : RandomClass(seed) {
    Range(0, 100);
}

RandRangeIntClass::RandRangeIntClass(uint32_t low, uint32_t high) : RandomClass(defaultSeed) {
    Range(low, high);
}

RandRangeIntClass::RandRangeIntClass(uint32_t low, uint32_t high, uint32_t seed)
    : RandomClass(seed) {
    Range(low, high);
}

// Each conversion draws a new number, so reading the object twice gives two draws. With low_ 10
// and count_ 5, a state of 40073 gives 10 + 3 = 13; a count_ of 0 adds the whole state.
RandRangeIntClass::operator uint32_t() {
    const uint32_t state = NewVal();
    return count_ == 0 ? low_ + state : low_ + state % count_;
}
