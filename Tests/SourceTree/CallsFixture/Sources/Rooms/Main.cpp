/*
 * Builds the fixture's objects and calls the members from which others are reached; beep and hum
 * are only made.
 */
#include "Rooms/Attic.h"
#include "Rooms/Door.h"
#include "Rooms/Shelf.h"
#include "Rooms/Sign.h"
#include "Rooms/Words.h"

int main() {
    corvane::House house;
    house.visit();
    corvane::Sign sign;
    sign.greet();
    corvane::Shelf shelf;
    shelf.stock();
    shelf.restock();
    corvane::Attic attic;
    attic.visit();
    corvane::Beep beep;
    corvane::Hum hum;
    corvane::Lamp lamp;
    // Reads by name through Qt's meta-object, which calls isLit().
    lamp.property("isLit");
    return sign.blank() + sign.mark() + corvane::countStamps({});
}
