/*
 * A process-wide lookup for welcome records. It builds the query for the main run loop's current
 * date, and answers an empty list.
 */
#include "shell/QVWelcomeModelManager.h"

#include "kit/foundation/Format.h"
#include "kit/foundation/RunLoop.h"
#include "shell/DateString.h"
#include "shell/QVWelcomeModel.h"

std::shared_ptr<QVWelcomeModelManager> QVWelcomeModelManager::shareInstance() {
    static const auto shared = std::make_shared<QVWelcomeModelManager>();
    return shared;
}

std::string QVWelcomeModelManager::validRecordsQuery(const kit::Date& moment) {
    // A date that fails to format gives empty text, so both comparisons are made against ''.
    std::string now = DateString::stringFromDateByFormat(moment, "yyyy-MM-dd HH:mm:ss").value_or("");
    return kit::fmt::format(
        "select * from @t where display_end_time > '%@' and display_begin_time < '%@'", {now, now});
}

QVWelcomeModelManager::Records QVWelcomeModelManager::getWelcomeImageArray() const {
    // No storage engine stands behind the records: the query is not run.
    (void)validRecordsQuery(kit::RunLoop::main().date());
    return {};
}
