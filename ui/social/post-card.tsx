/** One post of the feed: author, text, media, the attached event, and its like, comment and delete actions. */
import { Calendar, Heart, MessageCircle, Trash2 } from "lucide-react";
import { useState } from "react";
import { Badge, badgePalette } from "../frame/badges";
import { formatRelativeTime } from "../frame/format";
import { Panel } from "../frame/panel";
import { Avatar, fullName, initialOf } from "./avatar";
import { CommentsPanel } from "./comments-panel";
import { formatEventStart } from "./event-start";
import { failureText } from "./failure-text";
import type { FeedPost, PostMedia } from "./social-records";

export interface PostCardProps {
  post: FeedPost;
  /** Toggles the like; rejects when the backend refused it. */
  onLike: () => Promise<unknown>;
  /** Deletes the post; rejects when the backend refused it. */
  onDelete: () => Promise<unknown>;
  onToggleComments: () => void;
  commentsOpen: boolean;
}

function PostHeader({ post, onDelete, deleting }: { post: FeedPost; onDelete: () => void; deleting: boolean }) {
  const name = fullName(post.authorFirstName, post.authorLastName);
  return (
    <div className="flex items-center gap-3">
      <Avatar url={post.authorAvatarUrl} initial={initialOf(post.authorFirstName)} className="size-9 text-sm" />
      <div className="min-w-0 flex-1">
        <p className="flex min-w-0 items-center gap-1 text-sm font-medium text-white">
          <span className="truncate">{name}</span>
          {post.authorIsVerified === true && (
            <span role="img" aria-label="Verified" className="shrink-0 text-xs text-verified">
              {"\u2713"}
            </span>
          )}
        </p>
        {post.authorUserName && (
          <p className="truncate text-xs text-slate-400">
            {`@${post.authorUserName} \u00b7 ${post.createdAt == null ? "" : formatRelativeTime(post.createdAt)}`}
          </p>
        )}
      </div>
      <button
        type="button"
        aria-label="Delete post"
        disabled={deleting}
        onClick={onDelete}
        className="flex size-8 shrink-0 items-center justify-center rounded-lg text-slate-400 hover:text-red-400 disabled:opacity-50"
      >
        <Trash2 size={13} aria-hidden="true" />
      </button>
    </div>
  );
}

function MediaItem({ item }: { item: PostMedia }) {
  const className = "max-h-96 w-full rounded-lg object-cover";
  if (item.type === "video") {
    return <video controls src={item.url ?? undefined} poster={item.thumbnailUrl ?? undefined} className={className} />;
  }
  return <img src={item.url ?? undefined} alt="Post photo" className={className} />;
}

function AttachedEvent({ post }: { post: FeedPost }) {
  return (
    <div className="flex items-center gap-3 rounded-lg bg-white/[0.04] p-2.5">
      {post.eventImageUrl ? (
        <img src={post.eventImageUrl} alt="" className="size-10 shrink-0 rounded-md object-cover" />
      ) : (
        <span className="flex size-10 shrink-0 items-center justify-center rounded-md bg-white/10 text-slate-400">
          <Calendar size={18} aria-hidden="true" />
        </span>
      )}
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-medium text-white">{post.eventName}</p>
        {post.eventStartDate != null && post.eventStartDate !== "" && (
          <p className="text-xs text-slate-400">{formatEventStart(post.eventStartDate)}</p>
        )}
      </div>
      {post.isUserRegistered === true && <Badge colour={badgePalette.emerald}>Going</Badge>}
    </div>
  );
}

export function PostCard({ post, onLike, onDelete, onToggleComments, commentsOpen }: PostCardProps) {
  const [failure, setFailure] = useState("");
  const [deleting, setDeleting] = useState(false);
  const liked = post.isLiked === true;
  const likeCount = post.likeCount ?? 0;
  const commentCount = post.commentCount ?? 0;
  const media = post.media ?? [];

  const like = () => {
    setFailure("");
    onLike().catch((reason: unknown) => setFailure(failureText("Could not update the like", reason)));
  };
  const remove = () => {
    setFailure("");
    setDeleting(true);
    onDelete()
      .catch((reason: unknown) => setFailure(failureText("Could not delete the post", reason)))
      .finally(() => setDeleting(false));
  };

  return (
    <Panel as="section" aria-label={`Post by ${fullName(post.authorFirstName, post.authorLastName) || "unknown"}`}>
      <div className="flex flex-col gap-3 p-4">
        <PostHeader post={post} onDelete={remove} deleting={deleting} />
        {post.text && <p className="text-sm whitespace-pre-wrap text-slate-200">{post.text}</p>}
        {media.map((item, index) => (
          <MediaItem key={`${item.url ?? ""}-${index}`} item={item} />
        ))}
        {post.eventName && <AttachedEvent post={post} />}
        <div className="flex items-center gap-4 text-sm">
          <button
            type="button"
            aria-pressed={liked}
            onClick={like}
            className={`flex items-center gap-1.5 hover:text-red-400 ${liked ? "text-red-500" : "text-slate-400"}`}
          >
            <Heart size={15} aria-hidden="true" fill={liked ? "currentColor" : "none"} />
            <span className="sr-only">Like</span>
            {likeCount > 0 && <span className="tabular-nums"> {likeCount}</span>}
          </button>
          <button
            type="button"
            aria-expanded={commentsOpen}
            onClick={onToggleComments}
            className="flex items-center gap-1.5 text-slate-400 hover:text-brand"
          >
            <MessageCircle size={15} aria-hidden="true" />
            <span className="sr-only">Comments</span>
            {commentCount > 0 && <span className="tabular-nums"> {commentCount}</span>}
          </button>
        </div>
        {failure !== "" && (
          <p role="alert" className="text-xs text-red-400">
            {failure}
          </p>
        )}
      </div>
      {commentsOpen && post.id !== undefined && <CommentsPanel postId={post.id} />}
    </Panel>
  );
}
