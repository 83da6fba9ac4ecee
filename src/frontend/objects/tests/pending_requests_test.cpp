// The request registry and the option-dialog factory: request numbers, replies handed to their
// dialogs, and replies that belong to nobody.
#include "front_end_fixture.h"

#include "objects/label_option_dialogs.h"
#include "objects/shape_option_dialog.h"

#include <stdexcept>

namespace {

using front_end_test::FrontEndTest;

// Keeps the first word of each reply, so a test can tell which replies arrived and in what order.
// The two switches choose how it answers the registry: finished, not finished or with an
// exception.
class RecordingDialog : public OptionDialog_c {
public:
    RecordingDialog(ObjectEntry_c* object, OperatorEntry_c* op)
        : OptionDialog_c(nullptr, front_end_test::PopupsArchive(), "ConnectionOptionDialog", object,
                         op) {}
    void Raise() override {
        // Every raise sends a new request, even while an earlier one is waiting, which is how a
        // test gets two requests open at once.
        SendRequest();
        ShowRaised();
    }
    int ReceiveOptions(int32_t, const OptionReply& reply) override {
        // The exception comes before the reply is noted, so a failed reply leaves the received
        // list as it was.
        if (throwOnReply)
            throw std::runtime_error("handler failed");
        received.push_back(reply.Int(0));
        // With 1 the registry drops the request after this reply. With 0 the request stays pending
        // and can be answered again.
        return finishes;
    }
    std::vector<int32_t> received;
    int finishes = 1;
    bool throwOnReply = false;
};

class PendingRequests : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        MakeDataTree(DataSetSolidGrid);
        object = MakeObject(ObjectSlice, 5, "Slice 1");
        AddOperator(ObjectSlice, 5, 19, 300);
    }
    ObjectEntry_c* object = nullptr;
};

TEST_F(PendingRequests, TwoRequestsBeforeTheFirstReplyAreBothAnswered) {
    // The dialog has no parent widget, so it can live on the stack without being deleted twice.
    RecordingDialog dialog(object, object->FindOperator(300));
    commands.clear();
    dialog.Raise();
    dialog.Raise();
    const auto requests = Sent<QueryOptionsCmd>();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].objectClass, ObjectSlice);
    EXPECT_EQ(requests[0].objectId, 5);
    EXPECT_EQ(requests[0].operatorId, 300);
    // The registry is shared, so the test does not count on a fixed first number, just on one
    // above 0 and on the next request getting the number after it.
    const int32_t first = requests[0].requestNumber;
    EXPECT_GT(first, 0);
    EXPECT_EQ(requests[1].requestNumber, first + 1);
    EXPECT_EQ(dialog.RequestCount(), 2);

    Reply({11}, first);
    Reply({22}, first + 1);
    EXPECT_EQ(dialog.received, (std::vector<int32_t>{11, 22}));
    EXPECT_FALSE(PendingRequests_c::Instance().IsPending(first));
    EXPECT_FALSE(PendingRequests_c::Instance().IsPending(first + 1));

    // The same reply again belongs to nobody: nothing is shown, and the log says it was dropped.
    Reply({33}, first);
    EXPECT_EQ(dialog.received.size(), 2u);
    EXPECT_NE(DebugLog().find(Format("Options reply for request %d has no requester", first)),
              std::string::npos);
    // Request numbers start above 0, so a reply with 0 matches no request.
    Reply({44}, 0);
    EXPECT_EQ(dialog.received.size(), 2u);
    EXPECT_TRUE(popups.empty());
}

TEST_F(PendingRequests, AnUnfinishedRequestStaysAndAFailingHandlerIsContained) {
    RecordingDialog dialog(object, object->FindOperator(300));
    dialog.finishes = 0;
    dialog.Raise();
    const int32_t number = PendingRequests_c::Instance().LastRequestNumber();
    Reply({1});
    Reply({2});
    // Both replies reach the dialog through the same request, because a result of 0 does not use
    // it up.
    EXPECT_EQ(dialog.received, (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(PendingRequests_c::Instance().IsPending(number));

    dialog.throwOnReply = true;
    EXPECT_NO_THROW(Reply({3}));
    // An exception does not count as finishing: the request is still pending and the error goes to
    // the log.
    EXPECT_TRUE(PendingRequests_c::Instance().IsPending(number));
    EXPECT_NE(DebugLog().find("Options reply dropped: handler failed"), std::string::npos);

    // Replies shorter than their request words, or none at all, are passed over: the link
    // clears what a short record leaves out, so that no request number is read.
    MsgFrame_c shortReply = msg::EmptyFrame(OptionsReplyMsg::kType);
    const int32_t words[2] = {ObjectSlice, 5};
    // The 8 bytes cover the object class and id and end before the request number.
    shortReply.SetBytes(0, words, 8);
    EXPECT_NO_THROW(PendingRequestsDispatch(OptionsReplyMsg::From(shortReply)));
    EXPECT_NO_THROW(PendingRequestsDispatch(OptionsReplyMsg{}));
    EXPECT_EQ(dialog.received, (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(PendingRequests_c::Instance().IsPending(number));
}

TEST_F(PendingRequests, ADialogThatGoesAwayMissesItsLateReply) {
    // The dialog is held by pointer so that it can be destroyed while its request is still open.
    auto dialog = std::make_unique<RecordingDialog>(object, object->FindOperator(300));
    dialog->Raise();
    const int32_t number = PendingRequests_c::Instance().LastRequestNumber();
    dialog.reset();
    // Destroying the dialog takes its request out of the registry. Otherwise the late reply would
    // be handed to a dialog that no longer exists.
    EXPECT_FALSE(PendingRequests_c::Instance().IsPending(number));
    EXPECT_NO_THROW(Reply({5}, number));
}

TEST_F(PendingRequests, TheFactoryMakesTheDialogOfEachKind) {
    struct Case {
        int32_t kind;
        const char* layout;
    } cases[] = {
        {0, "ArrowsOptionDialog"},      {1, "ColFieldOptionDialog"}, {2, "ContourOptionDialog"},
        {3, "DrapeMapOptionDialog"},    {6, "LabelOptionDialog"},    {9, "PartOptionDialog"},
        {10, "MapOptionsDialog"},       {11, "RefLineOptionDialog"}, {12, "IsoOptionDialog"},
        {15, "ColShapeOptionDialog"},   {17, "StreamOptionDialog"},  {18, "ColLineOptionDialog"},
        {19, "ConnectionOptionDialog"}, {20, "TagOptionDialog"},
    };
    // The ids follow the order of the cases, so kind 6 gets 404 and kind 15 gets 409. The lookups
    // after the loop depend on this, and a case put in before them would shift both.
    int32_t id = 400;
    for (const Case& c : cases) {
        AddOperator(ObjectSlice, 5, c.kind, id, "Shape");
        OperatorEntry_c* op = object->FindOperator(id++);
        ASSERT_NE(op, nullptr);
        op->CreateOptionDialog();
        ASSERT_NE(op->OptionDialog(), nullptr) << c.kind;
        EXPECT_EQ(op->OptionDialog()->LayoutName(), c.layout);
        EXPECT_EQ(op->OptionDialog()->Loaded(), 1) << c.layout;
        // Making a dialog does not raise it, so it stays hidden.
        EXPECT_TRUE(op->OptionDialog()->isHidden());
    }
    // Label and shape kinds reach the factory as the kinds their entries keep.
    auto* label = dynamic_cast<LabelOptionDialog*>(object->FindOperator(404)->OptionDialog());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Kind(), OperatorLabels);
    auto* shape = dynamic_cast<ColShapeOptionDialog*>(object->FindOperator(409)->OptionDialog());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->Kind(), OperatorShapes);
    // The layouts hold every control the dialogs look up.
    EXPECT_EQ(DebugLog().find("Unable to find"), std::string::npos) << DebugLog();
}

TEST_F(PendingRequests, TheFactoryLogsWhatItCannotMake) {
    // The entry is built directly, with kind 21, for which the factory has no dialog. The result
    // is a log line and a null dialog.
    OperatorEntry_c unknown("Unknown", 0, 15, 21, 900, kDataSet, object);
    unknown.CreateOptionDialog();
    EXPECT_EQ(unknown.OptionDialog(), nullptr);
    EXPECT_NE(DebugLog().find("Unable to construct OptionDialog_c of type 21"), std::string::npos);

    // Kind 2 can normally be made, so the missing main window is the one reason for the failure
    // here.
    SetMainWindow(nullptr);
    OperatorEntry_c orphan("Contours", 1, 5, 2, 901, kDataSet, object);
    orphan.CreateOptionDialog();
    EXPECT_EQ(orphan.OptionDialog(), nullptr);
    EXPECT_NE(DebugLog().find("Parent Window not set."), std::string::npos);
}

TEST_F(PendingRequests, ADialogWithoutItsLayoutStillWorks) {
    // The popup archive has to be replaced before the dialog is made, because that is when its
    // layout is loaded. The main archive stays as it was.
    SetResourceFiles(front_end_test::MainArchive(), "/nonexistent/popups1280.vrf");
    AddOperator(ObjectSlice, 5, 2, 500);
    OperatorEntry_c* op = object->FindOperator(500);
    op->CreateOptionDialog();
    ASSERT_NE(op->OptionDialog(), nullptr);
    EXPECT_EQ(op->OptionDialog()->Loaded(), 0);
    EXPECT_NE(DebugLog().find(" Unable to find ContourOptionDialog in the resource file"),
              std::string::npos);
    commands.clear();
    // There are no controls to read, yet Apply still reports success and sends its one option
    // record.
    EXPECT_EQ(op->OptionDialog()->Apply(), 1);
    EXPECT_EQ(Sent<SetOptionsCmd>().size(), 1u);
    op->OptionDialog()->Raise();
    // The empty reply has neither option words nor controls to fill, and the dialog has to get
    // through it.
    Reply({});
    EXPECT_EQ(Sent<QueryOptionsCmd>().size(), 1u);
}

} // namespace
