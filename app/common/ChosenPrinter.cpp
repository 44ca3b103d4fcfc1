#include "app/common/ChosenPrinter.h"

namespace klv {

namespace {

ChosenPrinter& held() {
    static ChosenPrinter choice;
    return choice;
}

}  // namespace

const ChosenPrinter& chosenPrinter() { return held(); }

void SetChosenPrinter(const ChosenPrinter& choice) { held() = choice; }

void ResetChosenPrinter() { held() = ChosenPrinter{}; }

}  // namespace klv
