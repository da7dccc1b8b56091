/** The open conversation: header, day groups of messages, "Load older messages", and auto-scroll. */
import { useInfiniteQuery } from "@tanstack/react-query";
import { MessageSquare } from "lucide-react";
import { useEffect, useRef } from "react";
import type { ReactNode } from "react";
import { VerifiedBadge } from "../frame/badges";
import { Spinner } from "../frame/spinner";
import { ConversationAvatar } from "./conversation-list";
import type { ListedConversation } from "./conversation-identity";
import { GROUP_TYPE } from "./conversation-identity";
import { assembleMessages, layOutMessages } from "./message-layout";
import { MessageBubble } from "./message-bubble";
import type { BackendId } from "../backend/index";
import { conversationMessagesQuery } from "./messages-queries";

interface ChatPaneProps {
  conversationId: BackendId;
  /** The conversation as the list has it; missing while the list does not hold it. */
  listed: ListedConversation | undefined;
  currentUserId: unknown;
  /** The text being sent to this conversation, shown until the server has it. */
  pendingText: string | null;
  composer: ReactNode;
}

function Centred({ children }: { children: ReactNode }) {
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-2 text-sm text-slate-400">{children}</div>
  );
}

export function EmptyChatPane() {
  return (
    <section aria-label="Chat" className="flex flex-1 flex-col">
      <Centred>
        <MessageSquare size={48} aria-hidden="true" className="text-slate-500" />
        <p className="text-base font-medium text-slate-200">Select a conversation</p>
        <p>Choose from your existing conversations to start messaging</p>
      </Centred>
    </section>
  );
}

export function ChatPane({ conversationId, listed, currentUserId, pendingText, composer }: ChatPaneProps) {
  const { data, isPending, hasNextPage, fetchNextPage, isFetchingNextPage } = useInfiniteQuery(
    conversationMessagesQuery(conversationId),
  );
  const messages = assembleMessages(data?.pages ?? []);
  const identity = listed?.identity;
  const isGroup = listed?.conversation.type === GROUP_TYPE;
  const groups = layOutMessages(messages, currentUserId, isGroup);
  const end = useRef<HTMLDivElement | null>(null);
  const previousCount = useRef(0);
  const shownCount = messages.length + (pendingText === null ? 0 : 1);

  useEffect(() => {
    if (shownCount > previousCount.current) end.current?.scrollIntoView?.({ behavior: "smooth" });
    previousCount.current = shownCount;
  }, [shownCount]);

  let body: ReactNode;
  if (isPending) {
    body = (
      <Centred>
        <span role="status" aria-label="Loading messages" className="text-brand">
          <Spinner size={20} />
        </span>
      </Centred>
    );
  } else if (messages.length === 0 && pendingText === null) {
    body = <Centred>No messages yet. Say hello!</Centred>;
  } else {
    body = (
      <div className="flex-1 overflow-y-auto px-6 py-4" aria-live="polite">
        {hasNextPage ? (
          <div className="mb-4 flex justify-center">
            <button
              type="button"
              disabled={isFetchingNextPage}
              onClick={() => void fetchNextPage()}
              className="rounded-lg border border-white/10 px-3 py-1.5 text-xs text-slate-200 hover:bg-white/5 disabled:opacity-60"
            >
              {isFetchingNextPage ? "Loading..." : "Load older messages"}
            </button>
          </div>
        ) : null}
        {groups.map((group, index) => (
          <section key={`${group.date}-${index}`} aria-label={group.date}>
            <div className="my-4 flex items-center gap-3 text-xs text-slate-400">
              <span className="h-px flex-1 bg-white/10" />
              {group.date}
              <span className="h-px flex-1 bg-white/10" />
            </div>
            {group.messages.map((item, position) => (
              <MessageBubble
                key={String(item.message.id ?? `${index}-${position}`)}
                item={item}
                isConcierge={identity?.isConcierge === true}
              />
            ))}
          </section>
        ))}
        {pendingText !== null ? (
          <MessageBubble
            item={{ message: { type: "text", text: pendingText }, isOwn: true, senderName: null, endsRun: true }}
            isConcierge={false}
            pending
          />
        ) : null}
        <div ref={end} />
      </div>
    );
  }

  return (
    <section aria-label="Chat" className="flex min-w-0 flex-1 flex-col">
      {identity ? (
        <header className="flex items-center gap-3 border-b border-white/10 px-6 py-3">
          <ConversationAvatar identity={identity} size="header" />
          <h2 className="text-sm font-semibold text-white">{identity.name}</h2>
          {identity.isVerified ? <VerifiedBadge size={14} /> : null}
          {isGroup ? (
            <span className="text-xs text-slate-400">{listed?.conversation.members?.length ?? 0} members</span>
          ) : null}
        </header>
      ) : null}
      {body}
      {composer}
    </section>
  );
}
