#include "CorvaneCore/Remote/Connection/Link.h"

#include "CorvaneCore/Indexer.h"
#include "CorvaneCore/Paths.h"
