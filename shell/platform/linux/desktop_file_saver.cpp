/*
 * Shows a modal save dialog and writes the given contents to the chosen file without blocking the
 * main loop. One heap record carries the save through both callbacks: the response handler takes
 * it over, then releases it to the write's callback. The step that ends the save calls done and
 * frees the record.
 */
#include "desktop_file_saver.hpp"

#include <memory>

#include "gobject_ptr.hpp"

namespace tavelo::linux_shell {
namespace {

struct pending_save {
  std::string contents;
  file_saver::done_reply done;
  // GTK does not keep a native dialog alive by itself, so this reference must last until the
  // response.
  gobject_ptr<GtkFileChooserNative> dialog;
  gobject_ptr<GFile> target;
};

void on_written(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<pending_save> save(static_cast<pending_save*>(data));
  gerror_ptr error;
  if (!g_file_replace_contents_finish(G_FILE(source), result, nullptr, gerror_out(error))) {
    return save->done(std::unexpected("the file could not be written: " + error_text(error, "unknown error")));
  }
  gchar_ptr name(g_file_get_basename(save->target.get()));
  save->done(std::optional<std::string>(name ? name.get() : ""));
}

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<pending_save> save(static_cast<pending_save*>(data));
  gtk_native_dialog_hide(dialog);
  // Cancelling is not an error: done gets an empty optional, while a finished save gives the
  // file's base name.
  if (response != GTK_RESPONSE_ACCEPT) return save->done(std::optional<std::string>{});
  save->target.reset(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
  if (!save->target) return save->done(std::unexpected(std::string("the dialog named no file")));
  // The dialog already asked before replacing a file of that name.
  auto* file = save->target.get();
  // Read before the call below, because argument order is unspecified and save.release() empties
  // the pointer. GIO does not copy the bytes, so the record must hold them until on_written runs.
  const auto* bytes = save->contents.data();
  const auto size = save->contents.size();
  g_file_replace_contents_async(file, bytes, size, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, on_written,
                                save.release());
}

}  // namespace

void desktop_file_saver::save(const std::string& suggested_name, std::string contents, done_reply done) {
  auto* dialog = gtk_file_chooser_native_new("Save As", parent_, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), suggested_name.c_str());
  auto* save = new pending_save{std::move(contents), std::move(done), gobject_ptr<GtkFileChooserNative>(dialog), {}};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), save);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace tavelo::linux_shell
