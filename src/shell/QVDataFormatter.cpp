/*
 * Hands out one formatter, made on the first call and shared afterwards.
 */
#include "shell/QVDataFormatter.h"

std::shared_ptr<QVDataFormatter> QVDataFormatter::shareInstance() {
    static const std::shared_ptr<QVDataFormatter> shared = std::make_shared<QVDataFormatter>();
    return shared;
}
