/*
 * Implements the row's copy-on-write layout and its value conversions. Each setter first compares
 * with the shared layout and only then calls mutableLayout, which clones the layout when anything
 * else holds it, so rows sharing one layout never see each other's edits. Column pointers belong
 * to the row itself and change without touching the layout.
 */
#include "host/OneRow.h"

#include "common/numbertext/NumberText.h"
#include "host/NumberFormat.h"

namespace {

const std::shared_ptr<const RowLayout>& emptyLayout() {
    // One shared empty layout serves every default row and every null setLayout.
    static const std::shared_ptr<const RowLayout> empty = std::make_shared<RowLayout>();
    return empty;
}

}  // namespace

OneRow::OneRow() : layout_(emptyLayout()) {}

RowLayout& OneRow::mutableLayout() {
    // Any count above 1 clones first, including the static empty layout, which always holds a
    // reference of its own; other rows keep the old layout.
    if (layout_.use_count() != 1) layout_ = std::make_shared<RowLayout>(*layout_);
    return const_cast<RowLayout&>(*layout_);
}

void OneRow::setNumberOfColumns(int n) {
    cols_.resize(static_cast<std::size_t>(n), nullptr);
    // When only the pointer count changes, the layout is neither compared further nor cloned.
    if (layout_->names.size() == n) return;
    RowLayout& layout = mutableLayout();
    while (layout.names.size() < n) layout.names.append(QString());
    while (layout.names.size() > n) layout.names.removeLast();
    layout.metas.resize(static_cast<std::size_t>(n));
    // Only trailing keys are dropped: shrinking to 3 columns pops keys on column 3 or above while
    // they sit at the end.
    while (!layout.sortInfos.keys.empty() && layout.sortInfos.keys.back().column >= n)
        layout.sortInfos.keys.pop_back();
}

void OneRow::setColName(int i, const QString& name) {
    if (layout_->names[i] != name) mutableLayout().names[i] = name;
}

void OneRow::setMetaType(int i, const MetaInfo& meta) {
    if (layout_->metas[static_cast<std::size_t>(i)] != meta)
        mutableLayout().metas[static_cast<std::size_t>(i)] = meta;
}

void OneRow::setSortInfos(const SortInfos& sortInfos) {
    if (!(layout_->sortInfos == sortInfos)) mutableLayout().sortInfos = sortInfos;
}

void OneRow::setLayout(std::shared_ptr<const RowLayout> layout) {
    layout_ = layout ? std::move(layout) : emptyLayout();
    cols_.resize(static_cast<std::size_t>(layout_->names.size()), nullptr);
}

void OneRow::copyLayoutFrom(const OneRow& other) {
    cols_.assign(other.cols_.begin(), other.cols_.end());
    if (layout_ != other.layout_) layout_ = other.layout_;
}

QString OneRow::colAsQString(int i) const {
    const MetaInfo& meta = getMetaType(i);
    if (meta.isNumber()) {
        const double v = colAsNumber(i);
        return isMissingNumber(v) ? QString() : QString::fromLatin1(formatShortestDouble(v));
    }
    if (meta.isKey()) {
        const std::uint32_t k = colAsKey(i);
        return k >= kMissingKeyAlt ? QString() : QString::number(k);
    }
    const textvalue::View text = colAsTextView(i);
    if (text.missing) return QString();
    // A present but empty text gives an empty non-null QString, unlike a missing one.
    if (text.count == 0) return QString(QLatin1String(""));
    return QString(reinterpret_cast<const QChar*>(text.units), static_cast<qsizetype>(text.count));
}

bool OneRow::colAsDouble(int i, double& out) const {
    const MetaInfo& meta = getMetaType(i);
    if (meta.isNumber()) {
        out = colAsNumber(i);
        return true;
    }
    if (meta.isKey()) {
        const std::uint32_t k = colAsKey(i);
        out = k >= kMissingKeyAlt ? missingNumber() : double(k);
        return true;
    }
    const textvalue::View text = colAsTextView(i);
    if (text.missing) {
        out = missingNumber();
        return true;
    }
    bool ok = false;
    out = parseNumberText(text.units, static_cast<int>(text.count), ok);
    return ok;
}
