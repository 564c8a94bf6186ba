#include "Rooms/Door.h"
#include "Rooms/Sign.h"

int main() {
    corvane::House house;
    house.visit();
    corvane::Sign sign;
    sign.greet();
    return sign.blank() + sign.mark();
}
