#include "CorvaneUI/Kit/QtText.h"
