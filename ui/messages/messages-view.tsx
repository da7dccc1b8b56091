/** The organiser's inbox: the conversation list beside the open chat, kept fresh by polling. */
import { useMutation, useQuery } from "@tanstack/react-query";
import { useState } from "react";
import type { BackendId } from "../backend/index";
import { profileQuery } from "../frame/queries";
import { ChatPane, EmptyChatPane } from "./chat-pane";
import { Composer } from "./composer";
import { listedConversations, unreadTotal } from "./conversation-identity";
import type { ListedConversation } from "./conversation-identity";
import { ConversationList } from "./conversation-list";
import { conversationsQuery, markReadMutation, sendMessageMutation } from "./messages-queries";

const SEND_FAILED = "Your message was not sent. Its text is back in the box: try again.";

export function MessagesView() {
  const [selectedId, setSelectedId] = useState<BackendId | null>(null);
  const [search, setSearch] = useState("");
  const [draft, setDraft] = useState("");
  const [failure, setFailure] = useState<string | null>(null);
  const { data: profile } = useQuery(profileQuery);
  const currentUserId = profile?.id ?? 0;
  const { data: conversations, isPending } = useQuery(conversationsQuery);
  const loaded = conversations ?? [];
  const rows = listedConversations(loaded, search, currentUserId);
  const selected = listedConversations(loaded, "", currentUserId).find((row) => row.conversation.id === selectedId);
  const { mutate: markRead } = useMutation(markReadMutation);
  const sending = useMutation(sendMessageMutation);

  const select = ({ conversation }: ListedConversation) => {
    const id = conversation.id;
    if (id === undefined || id === selectedId) return;
    setSelectedId(id);
    markRead(id);
  };

  const send = () => {
    const text = draft.trim();
    if (text === "" || selectedId === null || sending.isPending) return;
    setDraft("");
    setFailure(null);
    sending.mutate(
      { conversationId: selectedId, text },
      {
        // The words are the user's: a failed send gives them back rather than losing them.
        onError: () => {
          setDraft((current) => (current === "" ? text : `${text}\n${current}`));
          setFailure(SEND_FAILED);
        },
      },
    );
  };

  const pendingText =
    sending.isPending && sending.variables.conversationId === selectedId ? sending.variables.text : null;

  return (
    <div className="flex h-full min-h-0">
      <ConversationList
        rows={rows}
        unread={unreadTotal(loaded)}
        search={search}
        onSearch={setSearch}
        loading={isPending}
        selectedId={selectedId}
        onSelect={select}
      />
      {selectedId === null ? (
        <EmptyChatPane />
      ) : (
        <ChatPane
          key={String(selectedId)}
          conversationId={selectedId}
          listed={selected}
          currentUserId={currentUserId}
          pendingText={pendingText}
          composer={
            <Composer draft={draft} onDraft={setDraft} onSend={send} sending={sending.isPending} failure={failure} />
          }
        />
      )}
    </div>
  );
}
