#pragma once
// An empty screen on the base screen's grey view. Nothing opens it.

#include "shell/QVMainViewController.h"

class PXNearbyMessageViewController : public QVMainViewController {
public:
    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;
};
