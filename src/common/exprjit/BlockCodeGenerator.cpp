#include "common/exprjit/BlockCodeGenerator.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/exprjit/CodeRuntime.h"
#include "common/exprjit/ExpressionEmitter.h"

namespace exprjit {

namespace {

using namespace asmjit;

// For each lane mask of up to 4 lanes: the lanes that are set, in order (the rest 0), and how
// many there are. The packed loop adds the group's first row to an entry and stores it whole.
struct AppendTable {
    std::uint32_t lanes[16][4];
    std::uint32_t counts[16];
};

constexpr AppendTable makeAppendTable() {
    AppendTable table{};
    for (std::uint32_t mask = 0; mask < 16; ++mask) {
        std::uint32_t count = 0;
        for (std::uint32_t lane = 0; lane < 4; ++lane)
            if (mask & (1u << lane)) table.lanes[mask][count++] = lane;
        table.counts[mask] = count;
    }
    return table;
}

constexpr AppendTable kAppendTable = makeAppendTable();

// The context variables the program reads, each once, in order of first use.
void collectColumns(const Node* node, std::vector<const Symbol*>& out) {
    switch (node->kind) {
        case NodeKind::kBlock:
            for (const Node* statement : static_cast<const BlockNode*>(node)->statements)
                collectColumns(statement, out);
            return;
        case NodeKind::kVarDecl:
            if (const Node* initialiser = static_cast<const VarDeclNode*>(node)->initialiser)
                collectColumns(initialiser, out);
            return;
        case NodeKind::kVar: {
            const Symbol* symbol = static_cast<const VarNode*>(node)->symbol;
            if (symbol->isContextVariable && std::find(out.begin(), out.end(), symbol) == out.end())
                out.push_back(symbol);
            return;
        }
        case NodeKind::kImm:
            return;
        case NodeKind::kUnary:
            collectColumns(static_cast<const UnaryNode*>(node)->child, out);
            return;
        case NodeKind::kBinary:
            collectColumns(static_cast<const BinaryNode*>(node)->left, out);
            collectColumns(static_cast<const BinaryNode*>(node)->right, out);
            return;
        case NodeKind::kCall:
            for (const Node* argument : static_cast<const CallNode*>(node)->arguments)
                collectColumns(argument, out);
            return;
    }
}

// Emits one block filter function: its frame (the arguments, the base address of each column the
// program reads, the row and count registers) and one of its two loops. One object per emission.
class BlockLoop {
  public:
    BlockLoop(x86::Compiler& cc, const BlockNode* program, std::uint32_t slotCount, bool sse41)
        : cc_(cc), program_(program), slotCount_(slotCount), sse41_(sse41) {
        collectColumns(program, columns_);
    }

    // The loop over groups of rows with the packed expression.
    void emitPacked(ExpressionEmitter::Lanes lanes) {
        const bool avx = lanes == ExpressionEmitter::Lanes::kAvx2;
        const std::uint32_t width = ExpressionEmitter::laneCount(lanes);
        const std::uint32_t allLanes = (1u << width) - 1;
        FuncNode* function = begin();
        if (avx) {
            function->frame().setAvxEnabled();
            function->frame().setAvxCleanup();
        }
        const std::uint32_t bufferBytes = width * 8;
        x86::Mem buffers =
            cc_.newStack(bufferBytes * std::max<std::uint32_t>(1, columnCount()), bufferBytes);
        x86::Gp lanesInUse = cc_.newUInt32("lanesInUse");  // the lanes that are rows
        x86::Gp fullGroupsEnd = cc_.newUInt64("fullGroupsEnd");
        x86::Gp remaining = cc_.newUInt64("remaining");
        x86::Gp mask = cc_.newUInt64("mask");
        x86::Gp table = cc_.newIntPtr("appendTable");
        cc_.mov(table, imm(reinterpret_cast<std::uint64_t>(&kAppendTable)));
        cc_.mov(lanesInUse, imm(allLanes));
        cc_.mov(fullGroupsEnd, rowCount_);
        cc_.and_(fullGroupsEnd, imm(~std::int64_t{width - 1}));

        Label loop = cc_.newLabel(), body = cc_.newLabel(), last = cc_.newLabel();
        Label partial = cc_.newLabel(), done = cc_.newLabel();
        cc_.bind(loop);
        cc_.cmp(row_, fullGroupsEnd);
        cc_.jae(last);

        cc_.bind(body);
        const x86::Vec truth = emitter(lanes).truthLanes(program_);
        cc_.emit(avx ? x86::Inst::kIdVmovmskpd : x86::Inst::kIdMovmskpd, mask.r32(), truth);
        cc_.cmp(lanesInUse, imm(allLanes));
        cc_.jne(partial);
        appendGroup(avx, table, mask);
        cc_.add(row_, imm(width));
        cc_.jmp(loop);

        // Fewer rows than lanes: each column's rows go to its buffer, the rest of it zero, and
        // the column reads from there (its base moved back by the rows before).
        cc_.bind(last);
        cc_.mov(remaining, rowCount_);
        cc_.sub(remaining, row_);
        cc_.jbe(done);
        for (std::uint32_t k = 0; k < columnCount(); ++k)
            bufferColumn(avx, buffers.cloneAdjusted(k * bufferBytes), bases_[k], remaining);
        cc_.xor_(lanesInUse, lanesInUse);
        cc_.bts(lanesInUse, remaining.r32());
        cc_.dec(lanesInUse);
        cc_.jmp(body);

        cc_.bind(partial);
        cc_.and_(mask.r32(), lanesInUse);
        appendLanes(width, mask);
        cc_.add(row_, imm(width));
        cc_.jmp(loop);

        cc_.bind(done);
        end();
    }

    // The loop over single rows with the scalar expression, for expressions that call functions.
    void emitRowByRow() {
        begin();
        Label loop = cc_.newLabel(), next = cc_.newLabel(), done = cc_.newLabel();
        cc_.bind(loop);
        cc_.cmp(row_, rowCount_);
        cc_.jae(done);
        const x86::Vec truth = emitter(ExpressionEmitter::Lanes::kScalar).truthLanes(program_);
        x86::Gp mask = cc_.newUInt32("mask");
        cc_.movmskpd(mask, truth.as<x86::Xmm>());
        cc_.test(mask, imm(1));  // the row's lane; the upper one holds nothing
        cc_.jz(next);
        cc_.mov(x86::dword_ptr(selection_, count_, 2), row_.r32());
        cc_.inc(count_);
        cc_.bind(next);
        cc_.inc(row_);
        cc_.jmp(loop);

        cc_.bind(done);
        end();
    }

  private:
    std::uint32_t columnCount() const { return static_cast<std::uint32_t>(columns_.size()); }

    // The function's entry: arguments, the columns' base addresses, the counters.
    FuncNode* begin() {
        FuncNode* function = cc_.addFunc(
            FuncSignatureT<std::uint32_t, std::uint32_t*, const double* const*, std::uint32_t>(
                CallConvId::kHost));
        selection_ = cc_.newIntPtr("selection");
        x86::Gp columnTable = cc_.newIntPtr("columns");
        x86::Gp rowCount = cc_.newUInt32("rowCount");
        function->setArg(0, selection_);
        function->setArg(1, columnTable);
        function->setArg(2, rowCount);
        for (const Symbol* column : columns_) {
            x86::Gp base = cc_.newIntPtr("column");
            cc_.mov(base, x86::ptr(columnTable, (column->offset / 8) * 8));
            bases_.push_back(base);
        }
        rowCount_ = cc_.newUInt64("rowCount64");
        row_ = cc_.newUInt64("row");
        count_ = cc_.newUInt64("count");
        cc_.mov(rowCount_.r32(), rowCount);  // zero-extends
        cc_.xor_(row_.r32(), row_.r32());
        cc_.xor_(count_.r32(), count_.r32());
        return function;
    }

    void end() {
        cc_.ret(count_.r32());
        cc_.endFunc();
    }

    // The expression over the rows from `row_` on, each column read at its base.
    ExpressionEmitter emitter(ExpressionEmitter::Lanes lanes) {
        static constexpr InstId kLoads[] = {x86::Inst::kIdMovsd, x86::Inst::kIdMovupd,
                                            x86::Inst::kIdVmovupd};
        const InstId load = kLoads[static_cast<int>(lanes)];
        return ExpressionEmitter(cc_, lanes, sse41_, slotCount_,
                                 [this, load](const Symbol& symbol, const x86::Vec& reg) {
                                     cc_.emit(load, reg, x86::ptr(baseOf(symbol), row_, 3));
                                 });
    }

    const x86::Gp& baseOf(const Symbol& symbol) const {
        const auto found = std::find(columns_.begin(), columns_.end(), &symbol);
        return bases_[static_cast<std::size_t>(found - columns_.begin())];
    }

    // Appends the rows of a full group: the table entry of the lane mask plus the group's first
    // row, stored whole (the selection has room: fewer rows are selected than are behind `row_`),
    // and the count advanced by the number of lanes set.
    void appendGroup(bool avx, const x86::Gp& table, const x86::Gp& mask) {
        x86::Xmm first = cc_.newXmm(), rows = cc_.newXmm();
        x86::Gp entry = cc_.newUInt64();
        cc_.mov(entry, mask);
        cc_.shl(entry, imm(4));
        const x86::Mem target = x86::ptr(selection_, count_, 2);
        if (avx) {
            cc_.vmovd(first, row_.r32());
            cc_.vpshufd(first, first, imm(0));
            cc_.vpaddd(rows, first, x86::ptr(table, entry));
            cc_.vmovdqu(target, rows);
        } else {
            cc_.movd(first, row_.r32());
            cc_.pshufd(first, first, imm(0));
            cc_.movdqu(rows, x86::ptr(table, entry));
            cc_.paddd(rows, first);
            cc_.movq(target, rows);
        }
        x86::Gp selected = cc_.newUInt64();
        cc_.mov(selected.r32(), x86::dword_ptr(table, mask, 2, offsetof(AppendTable, counts)));
        cc_.add(count_, selected);
    }

    // Appends the rows of the lanes set in `mask`, one by one.
    void appendLanes(std::uint32_t width, const x86::Gp& mask) {
        x86::Gp index = cc_.newUInt64();
        for (std::uint32_t lane = 0; lane < width; ++lane) {
            Label skip = cc_.newLabel();
            cc_.bt(mask.r32(), imm(lane));
            cc_.jnc(skip);
            cc_.lea(index, x86::ptr(row_, lane));
            cc_.mov(x86::dword_ptr(selection_, count_, 2), index.r32());
            cc_.inc(count_);
            cc_.bind(skip);
        }
    }

    // Copies the last `remaining` rows of a column into `buffer` (zero beyond them) and points
    // the column's base at the buffer, moved back by `row_` rows.
    void bufferColumn(bool avx, const x86::Mem& buffer, const x86::Gp& base,
                      const x86::Gp& remaining) {
        x86::Gp address = cc_.newIntPtr(), lane = cc_.newUInt64(), source = cc_.newUInt64();
        cc_.lea(address, buffer);
        if (avx) {
            x86::Ymm zero = cc_.newYmmPd();
            cc_.vxorpd(zero, zero, zero);
            cc_.vmovupd(x86::ptr(address), zero);
        } else {
            x86::Xmm zero = cc_.newXmmPd();
            cc_.xorpd(zero, zero);
            cc_.movupd(x86::ptr(address), zero);
        }
        x86::Xmm value = cc_.newXmmSd();
        Label copy = cc_.newLabel();
        cc_.xor_(lane.r32(), lane.r32());
        cc_.bind(copy);
        cc_.lea(source, x86::ptr(row_, lane));
        if (avx) {
            cc_.vmovsd(value, x86::ptr(base, source, 3));
            cc_.vmovsd(x86::ptr(address, lane, 3), value);
        } else {
            cc_.movsd(value, x86::ptr(base, source, 3));
            cc_.movsd(x86::ptr(address, lane, 3), value);
        }
        cc_.inc(lane);
        cc_.cmp(lane, remaining);
        cc_.jb(copy);
        cc_.mov(source, row_);
        cc_.shl(source, imm(3));
        cc_.sub(address, source);
        cc_.mov(base, address);
    }

    x86::Compiler& cc_;
    const BlockNode* program_;
    const std::uint32_t slotCount_;
    const bool sse41_;
    std::vector<const Symbol*> columns_;
    std::vector<x86::Gp> bases_;
    x86::Gp selection_, rowCount_, row_, count_;
};

}  // namespace

std::uint32_t generateBlockFilter(const BlockNode* program, std::uint32_t slotCount,
                                  Diagnostics& diagnostics, CompiledBlockFilter::Function* out) {
    const bool sse41 = !diagnostics.wants(kOptionDisableSSE4_1) && hostHasSSE4_1();
    const bool avx2 = !diagnostics.wants(kOptionDisableAVX2) && hostHasAVX2();
    void* entry = nullptr;
    const std::uint32_t error = assembleCode(
        diagnostics,
        [&](x86::Compiler& cc) {
            BlockLoop loop(cc, program, slotCount, sse41);
            if (ExpressionEmitter::computesInline(program))
                loop.emitPacked(avx2 ? ExpressionEmitter::Lanes::kAvx2
                                     : ExpressionEmitter::Lanes::kSse2);
            else
                loop.emitRowByRow();
        },
        &entry);
    if (error == kErrorOk) *out = reinterpret_cast<CompiledBlockFilter::Function>(entry);
    return error;
}

void releaseBlockFilter(CompiledBlockFilter::Function function) {
    releaseCode(reinterpret_cast<void*>(function));
}

}  // namespace exprjit
