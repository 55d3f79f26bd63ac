/*
 * Passes the load and memory-warning events straight on to the base screen, adding nothing of its
 * own.
 */
#include "location/PXNearbyMessageViewController.h"

void PXNearbyMessageViewController::viewDidLoad() { QVMainViewController::viewDidLoad(); }

void PXNearbyMessageViewController::didReceiveMemoryWarning() { QVMainViewController::didReceiveMemoryWarning(); }
