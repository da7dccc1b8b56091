/** Posts: page 1 of everybody's posts, newest first, each with delete (confirmation, then undo). */
import { useMutation, useQuery } from "@tanstack/react-query";
import { Trash2 } from "lucide-react";
import type { AdminPost } from "../backend/index";
import { formatRelativeTime } from "../frame/format";
import { Panel } from "../frame/panel";
import { Spinner } from "../frame/spinner";
import { adminPostsQuery, deletePostMutation, restorePostMutation } from "./admin-queries";
import type { TabActions } from "./admin-events-tab";

export function authorLine(post: AdminPost): string {
  const name = `${post.author?.firstName ?? ""} ${post.author?.lastName ?? ""}`;
  return post.author?.userName ? `${name} @${post.author.userName}` : name;
}

function PostRow({ post, onDelete }: { post: AdminPost } & TabActions) {
  const remove = useMutation(deletePostMutation);
  const restore = useMutation(restorePostMutation);
  const picture = post.media?.[0]?.url;
  const author = authorLine(post);
  return (
    <li className="flex items-start gap-3 px-4 py-3">
      <span className="min-w-0 flex-1">
        <span className="block text-xs text-quiet">{author}</span>
        {post.text && <span className="line-clamp-2 block text-sm text-white">{post.text}</span>}
        <span className="block text-[11px] text-faint">
          {post.likeCount ?? 0} likes · {post.commentCount ?? 0} comments
          {post.createdAt !== undefined && post.createdAt !== null ? ` · ${formatRelativeTime(post.createdAt)}` : ""}
        </span>
      </span>
      {picture && <img src={picture} alt="" className="size-12 shrink-0 rounded-lg object-cover" />}
      <button
        type="button"
        aria-label={`Delete post by ${author}`}
        onClick={() => {
          if (post.id === undefined) return;
          const id = post.id;
          onDelete({
            what: `the post by ${author}`,
            remove: () => remove.mutateAsync(id),
            restore: () => restore.mutateAsync(id),
          });
        }}
        className="text-faint hover:text-red-400"
      >
        <Trash2 size={16} />
      </button>
    </li>
  );
}

export function AdminPostsTab(actions: TabActions) {
  const { data, isPending } = useQuery(adminPostsQuery(1));
  return (
    <Panel className="overflow-hidden">
      {isPending ? (
        <div className="flex h-40 items-center justify-center">
          <Spinner size={24} />
        </div>
      ) : (
        <ul className="divide-y divide-white/5">
          {(data?.posts ?? []).map((post) => (
            <PostRow key={String(post.id)} post={post} {...actions} />
          ))}
        </ul>
      )}
    </Panel>
  );
}
