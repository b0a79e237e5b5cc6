this is not assembled
