#include "Rooms/Door.h"

int main() {
    corvane::House house;
    house.visit();
    return 0;
}
