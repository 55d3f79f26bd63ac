#pragma once
// Answers the welcome records valid now. The system has no storage for
// welcome records, so the list is always empty; the query that would select
// them is built all the same. One shared instance, made on first use.

#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"

class QVWelcomeModel;

class QVWelcomeModelManager {
public:
    using Records = std::vector<std::shared_ptr<QVWelcomeModel>>;

    static std::shared_ptr<QVWelcomeModelManager> shareInstance();

    // A new list of the records whose display window holds now (empty).
    Records getWelcomeImageArray() const;
    // The query selecting the records valid at the moment ("@t" stands for
    // the table).
    static std::string validRecordsQuery(const kit::Date& moment);
};
