/** The inbox column: unread total, search, and one row per conversation in list order. */
import { Pin, Search } from "lucide-react";
import { VerifiedBadge } from "../frame/badges";
import { formatRelativeTime } from "../frame/format";
import { Spinner } from "../frame/spinner";
import { placeholderLetter, unreadText } from "./conversation-identity";
import type { ConversationIdentity, ListedConversation } from "./conversation-identity";

export function ConversationAvatar({ identity, size }: { identity: ConversationIdentity; size: "row" | "header" }) {
  const box = size === "row" ? "h-10 w-10 text-sm" : "h-8 w-8 text-xs";
  if (identity.avatar)
    return <img src={identity.avatar} alt="" className={`${box} shrink-0 rounded-full object-cover`} />;
  return (
    <span
      aria-hidden="true"
      className={`${box} flex shrink-0 items-center justify-center rounded-full font-semibold ${
        identity.isConcierge ? "bg-brand text-black" : "bg-white/10 text-slate-200"
      }`}
    >
      {placeholderLetter(identity)}
    </span>
  );
}

interface ConversationListProps {
  rows: ListedConversation[];
  unread: number;
  search: string;
  onSearch: (text: string) => void;
  loading: boolean;
  selectedId: unknown;
  onSelect: (row: ListedConversation) => void;
}

export function ConversationList({
  rows,
  unread,
  search,
  onSearch,
  loading,
  selectedId,
  onSelect,
}: ConversationListProps) {
  let body;
  if (loading) {
    body = (
      <div className="flex flex-1 items-center justify-center text-brand">
        <span role="status" aria-label="Loading conversations">
          <Spinner size={20} />
        </span>
      </div>
    );
  } else if (rows.length === 0) {
    body = (
      <p className="flex flex-1 items-center justify-center text-sm text-slate-400">
        {search ? "No conversations found" : "No conversations yet"}
      </p>
    );
  } else {
    body = (
      <ul aria-label="Conversations" className="flex-1 overflow-y-auto">
        {rows.map((row) => {
          const { conversation, identity } = row;
          const unreadCount = conversation.unreadCount ?? 0;
          const selected = conversation.id === selectedId;
          return (
            <li key={String(conversation.id)}>
              <button
                type="button"
                aria-current={selected ? "true" : undefined}
                onClick={() => onSelect(row)}
                className={`flex w-full items-center gap-3 px-4 py-3 text-left hover:bg-white/5 ${selected ? "bg-white/10" : ""}`}
              >
                <ConversationAvatar identity={identity} size="row" />
                <span className="flex min-w-0 flex-1 flex-col">
                  <span className="flex items-center gap-1">
                    <span
                      className={`truncate text-sm font-medium ${unreadCount > 0 ? "text-white" : "text-slate-300"}`}
                    >
                      {identity.name}
                    </span>
                    {identity.isVerified ? <VerifiedBadge size={14} /> : null}
                    {conversation.isPinned ? (
                      <Pin size={12} aria-label="Pinned" className="shrink-0 text-slate-400" />
                    ) : null}
                  </span>
                  {conversation.lastMessagePreview ? (
                    <span className={`truncate text-xs ${unreadCount > 0 ? "text-slate-200" : "text-slate-400"}`}>
                      {conversation.lastMessagePreview}
                    </span>
                  ) : null}
                </span>
                {conversation.lastMessageAt ? (
                  <span className="flex shrink-0 flex-col items-end gap-1">
                    <span className="text-xs text-slate-400">{formatRelativeTime(conversation.lastMessageAt)}</span>
                    {unreadCount > 0 ? (
                      <span
                        aria-label={`${unreadCount} unread`}
                        className="flex h-5 min-w-5 items-center justify-center rounded-full bg-brand px-1.5 text-xs font-semibold text-black"
                      >
                        {unreadCount}
                      </span>
                    ) : null}
                  </span>
                ) : null}
              </button>
            </li>
          );
        })}
      </ul>
    );
  }
  return (
    <aside aria-label="Inbox" className="flex w-[340px] shrink-0 flex-col border-r border-white/10">
      <header className="flex flex-col gap-3 border-b border-white/10 p-4">
        <div>
          <h1 className="text-xl font-semibold text-white">Messages</h1>
          <p className="text-xs text-slate-400">{unreadText(unread)}</p>
        </div>
        <label className="flex items-center gap-2 rounded-lg border border-white/10 px-3 py-2 text-slate-400">
          <Search size={14} aria-hidden="true" />
          <input
            type="search"
            value={search}
            onChange={(event) => onSearch(event.target.value)}
            placeholder="Search conversations..."
            aria-label="Search conversations"
            className="w-full bg-transparent text-sm text-white outline-none placeholder:text-slate-400"
          />
        </label>
      </header>
      {body}
    </aside>
  );
}
