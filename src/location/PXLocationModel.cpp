/*
 * Builds the one shared mapper that fills a PXLocationModel from a reply object, key by key.
 */
#include "location/PXLocationModel.h"

const kit::RecordMapper<PXLocationModel>& PXLocationModel::mapper() {
    // The lambda runs on the first call only; every later call returns this same instance.
    static const kit::RecordMapper<PXLocationModel> instance = [] {
        kit::RecordMapper<PXLocationModel> m;
        m.integer("id", &PXLocationModel::id)
            .text("nameCn", &PXLocationModel::nameCn)
            .text("nameEn", &PXLocationModel::nameEn)
            .text("latitude", &PXLocationModel::latitude)
            .text("longitude", &PXLocationModel::longitude)
            .integer("type", &PXLocationModel::type);
        return m;
    }();
    return instance;
}
