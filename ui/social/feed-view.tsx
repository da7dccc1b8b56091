/** The start view: the first page of the For You or Following feed, one card per post. */
import { useMutation, useQuery } from "@tanstack/react-query";
import { SquarePen } from "lucide-react";
import { useState } from "react";
import type { ReactNode } from "react";
import type { BackendId } from "../backend/index";
import { Spinner } from "../frame/spinner";
import type { ViewContext } from "../frame/view-context";
import { PostCard } from "./post-card";
import { deletePostMutation, feedQuery, likeToggleMutation } from "./social-queries";
import type { FeedTab } from "./social-records";

/** The feed shows one page and never pages further. */
const POSTS_SHOWN = 20;

const TABS: readonly { tab: FeedTab; label: string; empty: string }[] = [
  { tab: "foryou", label: "For You", empty: "No posts yet" },
  { tab: "following", label: "Following", empty: "Follow people to see their posts" },
];

function FeedBlock({ children }: { children: ReactNode }) {
  return <div className="flex h-64 flex-col items-center justify-center gap-3 text-sm text-slate-400">{children}</div>;
}

export function FeedView({ navigate }: Pick<ViewContext, "navigate">) {
  const [tab, setTab] = useState<FeedTab>("foryou");
  const [openPost, setOpenPost] = useState<BackendId | null>(null);
  const { data, isPending, isError, refetch, isFetching } = useQuery(feedQuery(tab));
  const like = useMutation(likeToggleMutation);
  const remove = useMutation(deletePostMutation);
  const posts = (data?.items ?? []).slice(0, POSTS_SHOWN);

  let body: ReactNode;
  if (isPending) {
    body = (
      <FeedBlock>
        <span role="status" aria-label="Loading" className="text-brand">
          <Spinner size={24} />
        </span>
      </FeedBlock>
    );
  } else if (isError && posts.length === 0) {
    body = (
      <FeedBlock>
        <p role="alert">Could not load the feed</p>
        <button
          type="button"
          disabled={isFetching}
          onClick={() => void refetch()}
          className="rounded-lg border border-white/10 px-3 py-1.5 text-white hover:bg-white/5 disabled:opacity-50"
        >
          Try again
        </button>
      </FeedBlock>
    );
  } else if (posts.length === 0) {
    body = <FeedBlock>{TABS.find((entry) => entry.tab === tab)?.empty}</FeedBlock>;
  } else {
    body = (
      <div className="mx-auto flex w-full max-w-2xl flex-col gap-4">
        {posts.map((post, index) => {
          const id = post.id;
          const open = id !== undefined && openPost === id;
          return (
            <PostCard
              key={id ?? `post-${index}`}
              post={post}
              commentsOpen={open}
              onToggleComments={() => setOpenPost(open || id === undefined ? null : id)}
              onLike={() =>
                id === undefined ? Promise.resolve() : like.mutateAsync({ postId: id, isLiked: post.isLiked === true })
              }
              onDelete={() => (id === undefined ? Promise.resolve() : remove.mutateAsync(id))}
            />
          );
        })}
      </div>
    );
  }

  return (
    <div className="flex flex-col gap-5 p-6">
      <header className="flex items-center justify-between gap-4">
        <h1 className="text-2xl font-semibold text-white">Feed</h1>
        <div className="flex items-center gap-3">
          <button
            type="button"
            onClick={() => navigate("create-post")}
            className="flex h-8 items-center gap-1.5 rounded-lg bg-blue-600 px-3 text-sm font-medium text-white hover:bg-blue-500"
          >
            <SquarePen size={14} aria-hidden="true" />
            New Post
          </button>
          <div role="group" aria-label="Feed" className="flex gap-1 rounded-lg border border-white/10 p-0.5">
            {TABS.map((entry) => (
              <button
                key={entry.tab}
                type="button"
                aria-pressed={tab === entry.tab}
                onClick={() => setTab(entry.tab)}
                className={`rounded-md px-3 py-1.5 text-sm transition-colors ${
                  tab === entry.tab ? "bg-white/10 text-white" : "text-slate-400 hover:text-slate-200"
                }`}
              >
                {entry.label}
              </button>
            ))}
          </div>
        </div>
      </header>
      {body}
    </div>
  );
}
