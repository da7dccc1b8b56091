/** The comments under a post and a line to add one. */
import { useMutation, useQuery } from "@tanstack/react-query";
import { useState } from "react";
import type { FormEvent } from "react";
import type { BackendId } from "../backend/index";
import { formatRelativeTime } from "../frame/format";
import { Spinner } from "../frame/spinner";
import { Avatar, fullName, initialOf } from "./avatar";
import { failureText } from "./failure-text";
import { addCommentMutation, commentsQuery } from "./social-queries";
import type { PostComment } from "./social-records";

function CommentRow({ comment }: { comment: PostComment }) {
  const user = comment.user;
  return (
    <li className="flex gap-2.5">
      <Avatar url={user?.avatarUrl} initial={initialOf(user?.firstName, "?")} className="mt-0.5 size-6 text-[11px]" />
      <div className="min-w-0">
        <p className="text-xs text-slate-400">
          <span className="font-medium text-white">{fullName(user?.firstName, user?.lastName)}</span>
          {comment.createdAt != null && ` \u00b7 ${formatRelativeTime(comment.createdAt)}`}
        </p>
        <p className="text-sm break-words whitespace-pre-wrap text-slate-200">{comment.text}</p>
      </div>
    </li>
  );
}

function CommentList({ postId }: { postId: BackendId }) {
  const { data, isPending, isError, refetch } = useQuery(commentsQuery(postId));
  if (isPending) {
    return (
      <div role="status" aria-label="Loading comments" className="flex h-12 items-center justify-center text-brand">
        <Spinner size={16} />
      </div>
    );
  }
  if (isError) {
    return (
      <p role="alert" className="flex items-center gap-2 text-xs text-red-400">
        Could not load the comments
        <button type="button" onClick={() => void refetch()} className="text-brand hover:underline">
          Try again
        </button>
      </p>
    );
  }
  const comments = data.comments ?? [];
  if (comments.length === 0) return <p className="text-xs text-slate-400">No comments yet</p>;
  return (
    // Focusable so that a keyboard can scroll a long list.
    <ul tabIndex={0} aria-label="Comments" className="flex max-h-48 flex-col gap-3 overflow-y-auto">
      {comments.map((comment, index) => (
        <CommentRow key={comment.id ?? `comment-${index}`} comment={comment} />
      ))}
    </ul>
  );
}

export function CommentsPanel({ postId }: { postId: BackendId }) {
  const [text, setText] = useState("");
  const [failure, setFailure] = useState("");
  const adding = useMutation(addCommentMutation(postId));
  const trimmed = text.trim();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === "" || adding.isPending) return;
    setFailure("");
    // The line empties at once; a refused comment comes back into it, unless something new was typed.
    setText("");
    adding.mutateAsync(trimmed).catch((reason: unknown) => {
      setFailure(failureText("Could not post your comment", reason));
      setText((current) => (current === "" ? trimmed : current));
    });
  };

  return (
    <div className="flex flex-col gap-3 border-t border-white/10 p-4">
      <CommentList postId={postId} />
      <form onSubmit={submit} className="flex gap-2">
        <input
          type="text"
          aria-label="Comment"
          placeholder="Add a comment..."
          value={text}
          onChange={(event) => setText(event.target.value)}
          className="h-9 min-w-0 flex-1 rounded-lg border border-white/10 bg-white/[0.03] px-3 text-sm text-white placeholder:text-slate-400 focus:border-white/25 focus:outline-none"
        />
        <button
          type="submit"
          disabled={trimmed === "" || adding.isPending}
          className="h-9 rounded-lg bg-blue-600 px-4 text-sm font-medium text-white hover:bg-blue-500 disabled:opacity-40"
        >
          Post
        </button>
      </form>
      {failure !== "" && (
        <p role="alert" className="text-xs text-red-400">
          {failure}
        </p>
      )}
    </div>
  );
}
